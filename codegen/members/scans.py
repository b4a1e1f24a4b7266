"""The trigger roles of the scan objects: six settings that the switch's and the DMM's scan
objects carry outside any interface (non-virtual members, in no virtual table), written once here
for both.

Each role is a get, a put and a delegate of the scan object, its bodies one call of the object's
GetRole or PutRole with the role's number: 0 no output, 1 immediate, 3 software trigger, 1000 + n
backplane line n as values. The generator writes them into <folder>/<class>_roles.inc, which the
scan object includes where its role members stand, the delegates in the order of TRIGGER_ROLES.
"""

from members.forms import *  # noqa: F401,F403 (the forms the rows are written in)

# The roles, in the order the scan objects declare them, each with its number
# (libzelk/utils/scan_control.h).
TRIGGER_ROLES = [
    role("PrimaryInput", "utils::kPrimaryInput"),
    role("PrimaryOutput", "utils::kPrimaryOutput"),
    role("SecondaryInput", "utils::kSecondaryInput"),
    role("SecondaryOutput", "utils::kSecondaryOutput"),
    role("InitTrigger", "utils::kInitTrigger"),
    role("CompleteTrigger", "utils::kCompleteTrigger"),
]

# The scan objects that carry them.
SCANS = [
    scan_object("ImpSwitchScan", "libzelk/switch"),
    scan_object("ImpDmmScan", "libzelk/libdmm"),
]
