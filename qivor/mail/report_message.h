#pragma once

#include "qivor/mail/smtp_socket.h"
#include "qivor/model/clock.h"

#include <cstdint>

#include <string>
#include <string_view>
#include <vector>

namespace qivor {

inline constexpr std::string_view kBoundaryText = "----- bexil boundary -----";
inline constexpr std::size_t kAttachmentBlock = 57;

// The Date: and Message-ID: header values of one message.
struct MailStamp {
    std::string Date;      // "Tue, 26 Mar 2024 09:05:00 +0900"
    std::string MessageId; // "<20240326090500.0123456789abcdef@example.com>"
};

// The stamp of a message written at the local time now by sender (a bare
// address; its domain names the Message-ID's right side). unique makes the
// Message-ID differ between messages of the same second.
MailStamp MakeMailStamp(const LocalTime& now, std::string_view sender, std::uint64_t unique);

// The content between DATA and the final ".": headers (stamp included), MIME
// frame, the body in ISO-2022-JP and every attachment in base64. Texts are Shift-JIS, already free
// of control characters. False when the connection failed on the way.
// False when the connection failed on the way or an attachment could not be
// read whole.
bool SendMessageContent(SmtpSocket& socket, std::string_view sender, std::string_view recipients,
                        std::string_view subject, std::string_view body,
                        const std::vector<std::string>& attachmentPaths, const MailStamp& stamp);

// One attachment part with the whole file. False when the file cannot be opened
// or read to its end, or the connection failed.
bool SendAttachment(SmtpSocket& socket, const std::string& path);

// True when path names a file (not a folder) that can be opened for reading.
bool AttachmentReadable(const std::string& path);

// The file's name without its folder.
std::string AttachmentName(const std::string& path);

// The body cut at LF (CR characters left out) and converted, each line
// within the line limit; an empty body gives no lines.
std::vector<std::string> BodyLines(std::string_view body);

} // namespace qivor
