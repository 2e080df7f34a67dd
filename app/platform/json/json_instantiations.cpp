/*
 * Supplies the explicit instantiations that the header's extern declarations defer here.
 */
#include "platform/json/json_instantiations.h"

KESTROVA_JSON_CLASSES(template)
