// Whether the host talks to a person at a terminal (the platform seam for
// it). On Windows this also sets standard output and error to binary, so
// that a line ends in "\n" there as everywhere.
#pragma once

namespace ostrevin_host {

/// True when standard input and output are both a terminal.
bool interactiveTerminal();

} // namespace ostrevin_host
