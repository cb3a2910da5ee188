#pragma once

#include <functional>
#include <string>

namespace qivor::testing {

// Runs check in a child process as a user that file permissions apply to:
// nobody when this process is root (as CI is), else this process's own user.
// Gives what check gives (empty for success, else what went wrong), or a text
// saying how the child failed. The folders check uses must be open to others.
std::string AsUnprivilegedUser(const std::function<std::string()>& check);

// Lets every user enter and read the folder (a temporary folder is private).
void OpenToEveryone(const std::string& folder);

} // namespace qivor::testing
