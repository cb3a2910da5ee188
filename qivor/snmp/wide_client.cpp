/*
 * The base SnmpClient offers no wide client: OpenWideClient returns nullptr.
 */
#include "qivor/snmp/wide_client.h"

namespace qivor {

std::unique_ptr<WideClient> SnmpClient::OpenWideClient() {
    return nullptr;
}

} // namespace qivor
