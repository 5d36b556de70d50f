/*
 * Reports a terminal session only when standard input and output are both terminals.
 */
#include "terminal.h"

#include <unistd.h>

namespace ostrevin_host {

bool interactiveTerminal()
{
    // A redirected input or output, either one, makes this false.
    return isatty(0) && isatty(1);
}

} // namespace ostrevin_host
