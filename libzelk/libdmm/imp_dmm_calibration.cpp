/*
 * Exchanges calibration dates, data points and stored data sets with the DMM, one request per
 * operation. Apart from the bypass getter, which uses the link's uncached get, the operations
 * share one path: trace the call, check the state, send with net::Ask, and pass the status through
 * Finish. A negative status from the checks ends the call before anything is sent. The two date
 * helpers serve both the calibration date and the due date, with the caller choosing the request
 * and the cache; a cache changes only after its request succeeds.
 */
#include "libzelk/libdmm/imp_dmm_calibration.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <string>

#include "libzelk/session/entry.h"

namespace libdmm {

// std::tm counts years from 1900 and months from 0, so tm_year 124 with tm_mon 0 and tm_mday 15
// gives 2024, 1, 15.
DmmDate DateOf(const std::tm& local) {
  return DmmDate{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

DmmDate OneYearLater(const DmmDate& date) {
  DmmDate later{date.year + 1, date.month, date.day};
  // The year after a leap year is never one itself, so no leap test is needed: 2024-02-29 gives
  // 2025-02-28. Every other day exists in both years.
  if (later.month == 2 && later.day == 29) later.day = 28;
  return later;
}

}  // namespace libdmm

using namespace libdmm;
using namespace libdmm::request;

namespace {

// Six significant digits at most, so even the longest double, such as -1.79769e+308, fits the
// buffer with room to spare.
std::string ValueText(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

}  // namespace

// The due date is computed from date_, which therefore has to stay declared before due_date_ in
// the class: members are initialised in declaration order.
ImpDmmCalibration::ImpDmmCalibration(LibSession* session, ImpDmmState* state)
    : link_(session, state, session::ClassName<ImpDmmCalibration>()),
      date_(DateOf(session->GetDriverLog().LocalTime())),
      due_date_(OneYearLater(date_)) {}

// Calibration requests read their reply only when the request went out whole.

std::int32_t ImpDmmCalibration::ReadDateOf(const char* operation,
                                           const libdmm::request::ReadDateRequest& request,
                                           DmmDate& cache, std::int32_t* day, std::int32_t* month,
                                           std::int32_t* year) {
  link_.Trace(operation);
  std::int32_t status = link_.CheckState();
  if (status >= 0) {
    // The outputs are checked before the request goes out, and the first null one in the order
    // day, month, year is the one reported. A failed state check skips this loop, so its status is
    // kept.
    for (auto [output, name] : {std::pair{day, "day"}, {month, "month"}, {year, "year"}}) {
      if (output == nullptr) {
        status = link_.MissingOutput(operation, {}, name);
        break;
      }
    }
  }
  if (status < 0) return link_.Finish(status);

  DmmDate read = cache;  // a reply without payload gives the cache
  // The request carries the year first, while the public methods take the day first. Reading into
  // a copy means a failure leaves both the cache and the caller's three values untouched.
  status = net::Ask(link_.Node(), request, &read.year, &read.month, &read.day);
  if (status >= 0) {
    cache = read;
    *day = read.day;
    *month = read.month;
    *year = read.year;
  }
  return link_.Finish(status);
}

std::int32_t ImpDmmCalibration::WriteDateOf(const char* operation,
                                            const libdmm::request::WriteDateRequest& request,
                                            DmmDate& cache, std::int32_t day, std::int32_t month,
                                            std::int32_t year) {
  DriverLog& log = link_.Log();
  link_.Trace(operation, {log.FormatIntArg("day", day), log.FormatIntArg("month", month),
                          log.FormatIntArg("year", year)});
  std::int32_t status = link_.CheckState();
  if (status < 0) return link_.Finish(status);

  status = net::Ask(link_.Node(), request, year, month, day);
  // A warning (a positive status) counts as success here, so the cache takes the new date; after a
  // failure it keeps the old one.
  if (status >= 0) cache = DmmDate{year, month, day};
  return link_.Finish(status);
}

// Saving and loading differ only in the request passed in; the id goes to the module as given and
// nothing is kept here.
std::int32_t ImpDmmCalibration::DataSet(
    const char* operation, const net::Request<net::In<std::int32_t>, net::Out<>>& request,
    std::int32_t id) {
  link_.Trace(operation, {link_.Log().FormatIntArg("id", id)});
  std::int32_t status = link_.CheckState();
  if (status < 0) return link_.Finish(status);

  status = net::Ask(link_.Node(), request, id);
  return link_.Finish(status);
}

std::int32_t ImpDmmCalibration::ReadDate(std::int32_t* day, std::int32_t* month,
                                         std::int32_t* year) {
  return ReadDateOf("ReadDate", kReadDate, date_, day, month, year);
}

std::int32_t ImpDmmCalibration::ReadDueDate(std::int32_t* day, std::int32_t* month,
                                            std::int32_t* year) {
  return ReadDateOf("ReadDueDate", kReadDueDate, due_date_, day, month, year);
}

std::int32_t ImpDmmCalibration::WriteDate(std::int32_t day, std::int32_t month, std::int32_t year) {
  return WriteDateOf("WriteDate", kWriteDate, date_, day, month, year);
}

std::int32_t ImpDmmCalibration::WriteDueDate(std::int32_t day, std::int32_t month,
                                             std::int32_t year) {
  return WriteDateOf("WriteDueDate", kWriteDueDate, due_date_, day, month, year);
}

std::int32_t ImpDmmCalibration::SaveData(std::int32_t id) {
  return DataSet("SaveData", kSaveData, id);
}

std::int32_t ImpDmmCalibration::LoadData(std::int32_t id) {
  return DataSet("LoadData", kLoadData, id);
}

std::int32_t ImpDmmCalibration::WriteData(std::int32_t Function, std::int32_t Option,
                                          std::int32_t Item, double Range, double Data) {
  DriverLog& log = link_.Log();
  link_.Trace("WriteData",
              {log.FormatIntArg("Function", Function), log.FormatIntArg("Option", Option),
               log.FormatIntArg("Item", Item), log.FormatDoubleArg("Range", Range),
               log.FormatDoubleArg("Data", Data)});
  std::int32_t status = link_.CheckState();
  if (status < 0) return link_.Finish(status);
  // Converting a finite value beyond the single range to single precision is undefined.
  if (std::isfinite(Data) && std::fabs(Data) > FLT_MAX) {
    return link_.Finish(link_.Errors().Report(kErrInvalidValue, ValueText(Data),
                                              link_.Operation("WriteData"), "Data"));
  }

  // Data travels in single precision and is rounded to it, whereas Range is sent as a double.
  const float single = static_cast<float>(Data);
  status = net::Ask(link_.Node(), kWriteData, Function, Option, Item, Range, single);
  return link_.Finish(status);
}

std::int32_t ImpDmmCalibration::ReadData(std::int32_t Function, std::int32_t Option,
                                         std::int32_t Item, double Range, double* Data) {
  DriverLog& log = link_.Log();
  link_.Trace("ReadData",
              {log.FormatIntArg("Function", Function), log.FormatIntArg("Option", Option),
               log.FormatIntArg("Item", Item), log.FormatDoubleArg("Range", Range)});
  std::int32_t status = link_.CheckState();
  if (Data == nullptr && status >= 0) status = link_.MissingOutput("ReadData", {}, "Data");
  if (status < 0) return link_.Finish(status);

  float single = 0.0f;  // a reply without payload gives 0
  status = net::Ask(link_.Node(), kReadData, Function, Option, Item, Range, &single);
  // Widening to double is exact but does not restore digits lost in single precision: a stored 0.1
  // reads back as about 0.100000001. On failure the caller's value is left alone.
  if (status >= 0) *Data = single;
  return link_.Finish(status);
}

std::int32_t ImpDmmCalibration::get_LowFreqACCalBypassK2(bool* val) {
  // A reply without payload gives the caller's own value back.
  return link_.GetUncached(kLowFreqACCalBypassK2, val);
}

std::int32_t ImpDmmCalibration::put_LowFreqACCalBypassK2(bool val) {
  link_.Trace("put_LowFreqACCalBypassK2");
  std::int32_t status = link_.CheckState();
  if (status < 0) return link_.Finish(status);

  status = net::Ask(link_.Node(), kLowFreqACCalBypassK2.put, val);
  return link_.Finish(status);
}
