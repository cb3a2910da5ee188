#pragma once

#include <memory>

#include "qivor/snmp/netsnmp_client.h"
#include "qivor/snmp/wide_client.h"

namespace qivor {

// The wide exchanges over net-snmp's encoder and decoder, on one UDP socket of
// our own: v1 and v2c with the community, v3 with each printer's user (its
// engine discovered, or taken from engines and kept there, and its clock matched).
std::unique_ptr<WideClient> OpenNetSnmpWideClient(NetSnmpClient::EngineCache& engines);

} // namespace qivor
