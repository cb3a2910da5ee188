#pragma once

#include "qivor/mail/smtp_socket.h"

#include <string>
#include <string_view>
#include <vector>

namespace qivor {

inline constexpr std::string_view kBoundaryText = "----- bexil boundary -----";
inline constexpr std::size_t kAttachmentBlock = 57;

// The content between DATA and the final ".": headers, MIME frame, the body in
// ISO-2022-JP and every attachment in base64. Texts are Shift-JIS, already free
// of control characters. False when the connection failed on the way.
bool SendMessageContent(SmtpSocket& socket, std::string_view sender, std::string_view recipients,
                        std::string_view subject, std::string_view body,
                        std::string_view attachmentPaths);

// One attachment part; a file that cannot be opened sends nothing. False only
// when the connection failed.
bool SendAttachment(SmtpSocket& socket, const std::string& path);

// The paths of a "," separated list, empty parts left out.
std::vector<std::string> SplitAttachmentPaths(std::string_view paths);

// The file's name without its folder.
std::string AttachmentName(const std::string& path);

// The body cut at LF (CR characters left out) and converted, each line
// within the line limit; an empty body gives no lines.
std::vector<std::string> BodyLines(std::string_view body);

} // namespace qivor
