#pragma once
// The selection's clipboard on Qt's: copied pixels as PNG, copied layers and
// the token of every write under MIME types of our own. Main thread only.

#include <memory>

namespace lv {

class ClipboardAccess;

std::shared_ptr<ClipboardAccess> makeSystemClipboard();

} // namespace lv
