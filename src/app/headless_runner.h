#pragma once

namespace tessarin {

// The service mode for machines without a screen: loads the program folder, polls and logs
// until SIGINT or SIGTERM, then stops every channel so each pending record reaches disk.
// Message-panel texts go to standard error. Returns the process exit code.
int RunHeadless(int argc, char** argv);

}  // namespace tessarin
