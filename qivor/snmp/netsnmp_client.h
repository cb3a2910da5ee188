#pragma once

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "qivor/snmp/snmp_client.h"

namespace qivor {

// The real client: net-snmp builds and reads the messages (v1, v2c, and v3 with
// the user-based security model), each request runs on a socket of its own.
// The library is initialised once, quietly: no MIB files, no configuration
// files, nothing printed, nothing stored. The one thing kept between requests is
// each v3 agent's engine ID (by address and port), so that it is discovered once.
class NetSnmpClient : public SnmpClient {
  public:
    NetSnmpClient();
    SnmpReply Get(const SnmpRequest& request) override;
    std::unique_ptr<WideClient> OpenWideClient() override;

    // v3 engine IDs by "address:port".
    struct EngineCache {
        std::mutex Mutex;
        std::map<std::string, std::vector<unsigned char>> Ids;
    };

  private:
    EngineCache m_engines;
};

} // namespace qivor
