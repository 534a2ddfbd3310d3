#pragma once
// Whose is a name in the abstract socket namespace, found without connecting to it. A listener
// whose queue is full takes no connection and so shows no credentials: a process of another user
// could keep its queue full on purpose and pass for a stopped instance of this program. The
// kernel's socket diagnostics (sock_diag) tell each listening unix socket's name and owner.

#include <functional>
#include <optional>
#include <string_view>

namespace orvu_ui::socket_owner {

// The user id of the socket listening on the abstract `name` in this network namespace; none when
// no socket listens there or the kernel does not tell (before Linux 5.3, or no sock_diag).
std::optional<unsigned> of_abstract_name(std::string_view name);

// of_abstract_name or a stand-in for it (a kernel without sock_diag); empty is of_abstract_name.
using Lookup = std::function<std::optional<unsigned>(std::string_view name)>;

} // namespace orvu_ui::socket_owner
