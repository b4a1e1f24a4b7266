"""The member table: every interface the driver serves with its members in virtual-table order, the
roads of the COM bodies, the library's facade lists behind them, the statuses and the IVI-C
functions. generate.py checks it and derives everything else from it.

Its rows are written in the files of this folder, one a table; this file puts them in their
orders:

    forms.py       the forms the rows are written in (prop, method, row, cached, status, ...)
    library.py     the type library: its identity, imports, enumerations and classes
    inherent.py    the IVI inherent interfaces, and the inherent life cycle and capabilities
    scanner.py     the scanner's root interface and LibScanner
    switch.py      the switch's COM interfaces and the switch sub-driver's lists
    dmm.py         the DMM's COM interfaces and the DMM sub-driver's lists
    system.py      the LXI system's COM interfaces and the system sub-driver's lists, and what
                   the scanner's system items forward to the route items
    scans.py       the trigger roles of the switch's and the DMM's scan objects
    statuses.py    every status, its HRESULT and the driver's message
    ivic.py        the C header's Vi types and functions, and the version script's exports

In the files of the sub-drivers each COM interface stands with the road of its bodies and the
list of the library interface that serves it: a DMM setting's COM member (dmm.py, prop(...)) and
its facade row (row(...)) stand some twenty lines apart, with only the rest of the interface, its
road and the rows above in the list between them.
"""

from members import dmm, inherent, ivic, library, scanner, scans, statuses, switch, system
from members.forms import *  # noqa: F401,F403 (the forms, for the table check)

LIBRARY = library.LIBRARY
IMPORTS = library.IMPORTS
ENUMS = library.ENUMS
CLASSES = library.CLASSES

# The interfaces in the type library's order: the IVI inherent ones, then the driver's own.
INHERENT = inherent.INTERFACES
OWN = scanner.INTERFACES + switch.INTERFACES + dmm.INTERFACES + system.INTERFACES
INTERFACES = INHERENT + OWN

# How each COM body is made, by interface (forms.py says the roads).
ROADS = {**inherent.ROADS, **scanner.ROADS, **switch.ROADS, **dmm.ROADS, **system.ROADS}

# The library's facade families, each its lists in the library's order.
FACADES = {"dmm": dmm.FAMILY, "inherent": inherent.FAMILY, "scanner": scanner.FAMILY,
           "switch": switch.FAMILY, "system": system.FAMILY}

# The members the generator writes outside the lists: the scan objects' trigger roles, and what the
# scanner's system items forward to the route items.
TRIGGER_ROLES = scans.TRIGGER_ROLES
SCANS = scans.SCANS
ROUTE_FORWARDERS = system.ROUTE_FORWARDERS

STATUSES = statuses.STATUSES

VI_TYPES = ivic.VI_TYPES
VI_CONSTANTS = ivic.VI_CONSTANTS
FUNCTIONS = ivic.FUNCTIONS
ATTR_CONSTANTS = ivic.ATTR_CONSTANTS
SERVER_EXPORTS = ivic.SERVER_EXPORTS
