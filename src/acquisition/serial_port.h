#pragma once
// SerialPort and TryPort of this platform.
#ifdef _WIN32
#include "acquisition/serial_port_win32.h"
#else
#include "acquisition/serial_port_posix.h"
#endif
