#pragma once

#include <mutex>

#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>

#include "qivor/snmp/snmp_client.h"

namespace qivor {

// What the clients over net-snmp share: the library set up once (no files, no
// log), the lock every call into the library holds, and a decoded value handed
// back as its BER tag and contents octets.
void InitialiseNetSnmp();
std::mutex& NetSnmpLibraryMutex();
void CopyNetSnmpValue(const netsnmp_variable_list& var, SnmpReply& reply);

} // namespace qivor
