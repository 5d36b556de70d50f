#include "terminal.h"

#include <unistd.h>

namespace ostrevin {

bool interactiveTerminal()
{
    return isatty(0) && isatty(1);
}

} // namespace ostrevin
