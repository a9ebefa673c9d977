/*
 * Spells out the connection type and passes HTTP options to Net's client.
 */
#include "engine/net/net.h"

#include <utility>

namespace eng {

const char* networkTypeName(NetworkType t) { return t == NetworkType::Mobile ? "mobile" : "wifi"; }

Net::Net(Runtime& rt, HttpOptions http) : http_(rt, std::move(http)) {}

}  // namespace eng
