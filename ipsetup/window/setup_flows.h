#pragma once

#include "ipsetup/protocol/address_text.h"
#include "ipsetup/protocol/exchanges.h"

#include <string>

// The checks and texts of the setting and restart flows, shared by the window
// and the command line.
namespace ipsetup {

namespace text {
inline constexpr const char* Caption = "TCP/IP設定ユーティリティ ";
inline constexpr const char* SettingFieldEmpty = "設定するTCP/IPアドレスが指定されていません。";
inline constexpr const char* SettingQuestion = "TCP/IPアドレスを変更しますか。";
inline constexpr const char* BadAddress = "不正なアドレスが設定されています。";
inline constexpr const char* TimedOut = "タイムアウトが発生しました。";
inline constexpr const char* Updated = "TCP/IPアドレスは更新されました。";
inline constexpr const char* NotUpdated = "TCP/IPアドレスは更新されませんでした。";
inline constexpr const char* RestartFieldEmpty = "TCP/IPアドレスが指定されていません。";
inline constexpr const char* RestartQuestionTail =
    "  IPアドレスのプリントサーバーをリセットしますか。";
} // namespace text

bool AnyFieldEmpty(const ServerAddresses& fields);

// Address, mask and gateway in this order; the first that does not pass decides.
AddressCheck CheckSettingTexts(const ServerAddresses& fields);

// Address and mask only: the gateway of a restart is not checked.
AddressCheck CheckRestartTexts(const ServerAddresses& fields);

std::string RestartQuestion(const std::string& address);

} // namespace ipsetup
