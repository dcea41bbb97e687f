#pragma once

namespace vemba {

// From now on the toolkit's assertion failures go to standard error, each place once, and
// the program carries on. The toolkit's own handler shows a modal box, and behind it the
// event loop (closing the window included) waits for an answer to a check the program does
// not need answered. Safe to call before the toolkit starts; the failures may come from any
// thread.
void LogToolkitAssertions();

}  // namespace vemba
