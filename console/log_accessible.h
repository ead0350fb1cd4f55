#pragma once
// What a screen reader gets from the log view: the lines as shown, joined by line feeds,
// each log line a paragraph, and a read-only text once the view is read-only.
//
// Qt's own accessible plain-text class shows U+2028, the separator of the lines that share
// a block, as it is, and calls a whole block one paragraph. install_log_accessible() puts
// this program's class in its place for LogEdit (QAccessible::installFactory).

namespace talvero::console {

// Installs the factory once per process; later calls do nothing.
void install_log_accessible();

}  // namespace talvero::console
