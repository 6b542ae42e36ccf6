#pragma once
// The program's shortcut in the user's "发送到" folder: Explorer passes the selected paths
// to it as arguments.
#include <string>

namespace send_to {

// Where the shortcut lives; empty when the user has no such folder.
std::wstring LinkPath();
bool Exists();
// A shortcut to the running program; false when it could not be written.
bool Create();
bool Remove();

}  // namespace send_to
