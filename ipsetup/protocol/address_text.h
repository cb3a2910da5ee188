#pragma once

#include "ipsetup/protocol/datagrams.h"

#include <optional>
#include <string>

namespace ipsetup {

enum class AddressKind { Address, Mask, Gateway };

// Reads a whole text as a 32-bit integer: leading blanks, an optional sign,
// decimal digits and nothing behind them.
std::optional<long> ParseInteger(const std::string& text);

// The report shown when a part of an address is not an integer.
std::string ConversionErrorMessage(const std::string& part);

struct AddressConversion {
    bool converted = false;
    AddressBytes bytes{};
    std::string badPart; // the part that is not an integer, when !converted
};

// Splits at the first three dots and keeps the low 8 bits of each part.
AddressConversion AddressTextToBytes(const std::string& text);

enum class CheckVerdict { Passed, Failed, NotAnInteger };

struct AddressCheck {
    CheckVerdict verdict = CheckVerdict::Failed;
    std::string badPart; // for NotAnInteger
};

AddressCheck CheckAddressText(const std::string& text, AddressKind kind);

} // namespace ipsetup
