#include "morva/server/host_name.hpp"

#include <asio/ip/address_v6.hpp>

#include <string>
#include <system_error>

namespace morva::server {

std::optional<std::string_view> host_refusal(std::string_view host) {
  constexpr std::string_view kReason =
      "host must be a name or an IP address alone, without a port or brackets";
  if (host.find_first_of("[]") != std::string_view::npos) return kReason;
  // A colon belongs only in an IPv6 address, which Windows parses bracketless without a port.
  if (host.find(':') == std::string_view::npos) return std::nullopt;
  std::error_code not_an_address;
  asio::ip::make_address_v6(std::string(host), not_an_address);
  if (not_an_address) return kReason;
  return std::nullopt;
}

}  // namespace morva::server
