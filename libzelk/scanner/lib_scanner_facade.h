// The base of the scanner's facades (the DMM, switch and system families the driver reaches
// through the scanner object): a virtual destructor, and no copies, since a facade's property
// delegates refer to the facade itself. The facades' interfaces are written from the member
// table (codegen/members/): each carries the rows of its sub-driver's list that the scanner
// carries, in their order.
#pragma once

class LibScannerFacade {
 public:
  LibScannerFacade() = default;
  virtual ~LibScannerFacade() = default;
  LibScannerFacade(const LibScannerFacade&) = delete;
  LibScannerFacade& operator=(const LibScannerFacade&) = delete;
};
