/*
 * Field checks and question text for the setting and restart flows. Each check runs
 * CheckAddressText field by field and keeps the first result that is not Passed.
 */
#include "ipsetup/window/setup_flows.h"

namespace ipsetup {

bool AnyFieldEmpty(const ServerAddresses& fields) {
    // The gateway counts here for both flows, so an empty gateway stops a restart even though its
    // text is never checked.
    return fields.address.empty() || fields.mask.empty() || fields.gateway.empty();
}

AddressCheck CheckSettingTexts(const ServerAddresses& fields) {
    AddressCheck check = CheckAddressText(fields.address, AddressKind::Address);
    if (check.verdict == CheckVerdict::Passed)
        check = CheckAddressText(fields.mask, AddressKind::Mask);
    if (check.verdict == CheckVerdict::Passed)
        check = CheckAddressText(fields.gateway, AddressKind::Gateway);
    return check;
}

AddressCheck CheckRestartTexts(const ServerAddresses& fields) {
    AddressCheck check = CheckAddressText(fields.address, AddressKind::Address);
    if (check.verdict == CheckVerdict::Passed)
        check = CheckAddressText(fields.mask, AddressKind::Mask);
    return check;
}

std::string RestartQuestion(const std::string& address) {
    // The address comes first, then the tail text, which begins with two spaces.
    return address + text::kRestartQuestionTail;
}

} // namespace ipsetup
