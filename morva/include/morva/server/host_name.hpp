#pragma once

#include <optional>
#include <string_view>

namespace morva::server {

// Why `host` cannot name an IBM i, if it cannot. A host is a name or an IP address alone: one that
// carries a port ("10.0.0.5:2001") or brackets ("[::1]") is refused on every platform, since Windows'
// address parser would take such an address and drop its port without a word.
std::optional<std::string_view> host_refusal(std::string_view host);

}  // namespace morva::server
