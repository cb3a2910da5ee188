#pragma once

#include "qivor/mail/report_message.h"
#include "qivor/mail/smtp_socket.h"

#include <string>
#include <string_view>
#include <vector>

namespace qivor {

// Every character below 0x20 removed (line breaks typed between addresses too).
std::string RemoveControlCharacters(std::string_view text);

// The bare sender address: between the first "<" and the next ">" (or the
// end), or the whole text when there is no "<".
std::string SenderAddress(std::string_view sender);

// The recipients: each "<...>" part when there is a "<", else the non-empty
// parts between ";", else the whole text. False when a bracketed part is empty
// or no recipient is left.
bool RecipientAddresses(std::string_view recipients, std::vector<std::string>& addresses);

// The recipients setting made from a field that holds one recipient a line:
// the lines, without blanks around them and without empty ones, joined with
// ";", the separator RecipientAddresses splits on, so that the setting stays one
// line. Works on CP932 and UTF-8 bytes alike (neither has ";", CR, LF, space or
// TAB inside a character).
std::string RecipientsFromLines(std::string_view lines);

// The other way: the setting shown one recipient a line (CR LF between).
std::string RecipientLines(std::string_view recipients);

// MAIL FROM, one RCPT TO per recipient, DATA, the content and the final ".".
// True exactly when the server accepted the message. An attachment that cannot
// be read whole ends the transaction without the final ".", so the server
// drops the message.
bool SendMailMessage(SmtpSocket& socket, std::string_view sender, std::string_view recipients,
                     std::string_view subject, std::string_view body,
                     const std::vector<std::string>& attachmentPaths, const MailStamp& stamp);

} // namespace qivor
