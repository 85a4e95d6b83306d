// Finding the fuel gauge: the toolkit's seams find gadgets by ID or label only, so this walks the
// window's objects through the toolkit's own object record.
#include "session_gauge.h"

#include "platform/toolkit_object.h"

Object* findFuelGauge(Object* windowObject) {
    if (!windowObject)
        return nullptr;
    Object* found = nullptr;
    windowObject->forEachChild([&found](Object* child) {
        if (!found && child->objectClass == FUELGAUGE_CLASS)
            found = child;
    });
    return found;
}
