#pragma once

#include "ipsetup/protocol/address_text.h"
#include "ipsetup/protocol/exchanges.h"

#include <string>

// The checks and texts of the setting and restart flows, shared by the window
// and the command line.
namespace ipsetup {

namespace text {
inline constexpr const char* kCaption = "TCP/IP設定ユーティリティ ";
inline constexpr const char* kSettingFieldEmpty = "設定するTCP/IPアドレスが指定されていません。";
inline constexpr const char* kSettingQuestion = "TCP/IPアドレスを変更しますか。";
inline constexpr const char* kBadAddress = "不正なアドレスが設定されています。";
inline constexpr const char* kTimedOut = "タイムアウトが発生しました。";
inline constexpr const char* kUpdated = "TCP/IPアドレスは更新されました。";
inline constexpr const char* kNotUpdated = "TCP/IPアドレスは更新されませんでした。";
inline constexpr const char* kRestartFieldEmpty = "TCP/IPアドレスが指定されていません。";
inline constexpr const char* kRestartQuestionTail =
    "  IPアドレスのプリントサーバーをリセットしますか。";
} // namespace text

bool AnyFieldEmpty(const ServerAddresses& fields);

// Address, mask and gateway in this order; the first that does not pass decides.
AddressCheck CheckSettingTexts(const ServerAddresses& fields);

// Address and mask only: the gateway of a restart is not checked.
AddressCheck CheckRestartTexts(const ServerAddresses& fields);

std::string RestartQuestion(const std::string& address);

} // namespace ipsetup
