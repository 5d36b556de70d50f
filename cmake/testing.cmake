# What the tests of every build share: the native tests (tests/) and the
# Windows build's checks (tests/windows). Included once, from CMakeLists.txt.

# QUORBEL_PYTHON3: the Python 3 that runs every Python program of the tests.
# The system's (/usr/bin) comes before any other on the PATH: Debian's
# python3-pefile, which the Windows checks read the PE files with, belongs
# to it, and not to one that a Python version manager may have put first.
find_program(QUORBEL_PYTHON3 NAMES python3 HINTS /usr/bin REQUIRED)
