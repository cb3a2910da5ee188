#pragma once

#include <memory>

#include "qivor/snmp/wide_client.h"

namespace qivor {

// The wide exchanges over net-snmp's encoder and decoder, on one UDP socket of
// our own (SNMPv1 with the community).
std::unique_ptr<WideClient> OpenNetSnmpWideClient();

} // namespace qivor
