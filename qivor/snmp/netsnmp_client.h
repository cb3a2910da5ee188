#pragma once

#include "qivor/snmp/snmp_client.h"

namespace qivor {

// The real client: net-snmp's single-session API, one session per call, SNMPv1.
// The library is initialised once, quietly: no MIB files, no configuration
// files, nothing printed.
class NetSnmpClient : public SnmpClient {
  public:
    NetSnmpClient();
    SnmpReply Get(const SnmpRequest& request) override;
};

} // namespace qivor
