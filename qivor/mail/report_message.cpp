/*
 * Writes the mail content that goes after DATA: encoded headers, an optional multipart/mixed
 * frame, the body as ISO-2022-JP lines and each attachment as base64 lines. Header texts pass
 * through EncodeHeaderText, limited by HeaderRoom to fit one line; body lines come from BodyLines;
 * attachments are opened through OpenAttachment, which AttachmentReadable shares. MakeMailStamp
 * builds the Date and Message-ID values beforehand.
 */
#include "qivor/mail/report_message.h"

#include "qivor/mail/base64.h"
#include "qivor/mail/jis_text.h"
#include "qivor/mail/smtp_client.h"
#include "qivor/model/unique_fd.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <memory>
#include <sys/stat.h>

namespace qivor {

namespace {

// The longest encoded text that fits into a line beside the given fixed characters.
std::size_t HeaderRoom(std::string_view format) {
    // "From: %s" has 8 characters, 6 of them fixed, so its text may take the line limit less 6,
    // capped by the header capacity.
    const std::size_t fixed = format.size() - 2; // without "%s"
    return std::min(kHeaderTextCapacity, kMaxLineLength - fixed);
}

bool SendHeaderLine(SmtpSocket& socket, std::string_view format, std::string_view text) {
    return SmtpSendLine(socket, format, EncodeHeaderText(text, HeaderRoom(format)));
}

// The file opened for reading, or nothing when it cannot be, or is a folder
// (which opens here but is no file to attach).
UniqueFile OpenAttachment(const std::string& path) {
    UniqueFile file(std::fopen(path.c_str(), "rb"));
    struct stat info {};
    // A failed fstat also drops the file, since it cannot then be told from a folder.
    if (file && (fstat(fileno(file.get()), &info) != 0 || S_ISDIR(info.st_mode)))
        file.reset();
    return file;
}

} // namespace

MailStamp MakeMailStamp(const LocalTime& now, std::string_view sender, std::uint64_t unique) {
    static const char* const kWeekdays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // The sign is written apart from the magnitude: -330 minutes gives "-0530", 540 gives "+0900".
    const int offset = now.utcOffsetMinutes < 0 ? -now.utcOffsetMinutes : now.utcOffsetMinutes;
    char date[64];
    // The modulo steps keep both indexes inside the tables for any value; a weekday of -1 maps to
    // "Sat", a month of 0 to "Dec".
    std::snprintf(date, sizeof date, "%s, %d %s %04d %02d:%02d:%02d %c%02d%02d",
                  kWeekdays[(now.weekday % 7 + 7) % 7], now.day,
                  kMonths[((now.month - 1) % 12 + 12) % 12], now.year, now.hour, now.minute,
                  now.second, now.utcOffsetMinutes < 0 ? '-' : '+', offset / 60, offset % 60);

    // The right side must be a domain: the sender's, when it has a usable one.
    const std::size_t at = sender.rfind('@');
    // The last "@" splits off the domain; an empty one, or one with any character but a letter,
    // digit, "." or "-", gives "localhost".
    std::string_view domain = at == std::string_view::npos ? "" : sender.substr(at + 1);
    const bool usable = !domain.empty() && std::all_of(domain.begin(), domain.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-';
    });
    if (!usable)
        domain = "localhost";
    char left[64];
    // The left side is the local time to the second followed by unique as 16 hex digits, so
    // messages of one second differ by unique alone.
    std::snprintf(left, sizeof left, "%04d%02d%02d%02d%02d%02d.%016llx", now.year, now.month,
                  now.day, now.hour, now.minute, now.second,
                  static_cast<unsigned long long>(unique));
    return MailStamp{date, "<" + std::string(left) + "@" + std::string(domain) + ">"};
}

bool AttachmentReadable(const std::string& path) {
    return OpenAttachment(path) != nullptr;
}

std::string AttachmentName(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    // Only "/" separates folders here.
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::vector<std::string> BodyLines(std::string_view body) {
    std::vector<std::string> lines;
    // One character is kept free for the "." a line starting with one gets.
    const std::size_t room = kMaxLineLength - 1;
    while (!body.empty()) {
        const std::size_t lf = body.find('\n');
        // The CR of a CR LF goes, and so does a bare CR: inside a line it could end
        // the message early at a server that takes it for a line end.
        std::string line;
        for (char c : body.substr(0, lf)) {
            if (c != '\r')
                line.push_back(c);
        }
        // Every cut line yields at least one piece, an empty one for a blank line, so blank lines
        // survive; a final LF leaves nothing and adds no empty last line.
        for (std::string& piece : Cp932ToJisPieces(line, room))
            lines.push_back(std::move(piece));
        if (lf == std::string_view::npos)
            break;
        body.remove_prefix(lf + 1);
    }
    return lines;
}

bool SendAttachment(SmtpSocket& socket, const std::string& path) {
    const UniqueFile file = OpenAttachment(path);
    if (!file)
        return false;
    const std::string name = AttachmentName(path);
    // The file name is encoded like any header text, so a Shift-JIS name arrives as encoded words.
    bool ok = SmtpSendLine(socket, "") && SmtpSendLine(socket, "--%s", kBoundaryText) &&
              SmtpSendLine(socket, "Content-Type: application/octet-stream;") &&
              SendHeaderLine(socket, "\tname=\"%s\"", name) &&
              SmtpSendLine(socket, "Content-Transfer-Encoding: base64") &&
              SmtpSendLine(socket, "Content-Disposition: attachment;") &&
              SendHeaderLine(socket, "\tfilename=\"%s\"", name) && SmtpSendLine(socket, "");
    // Blocks of 57 bytes, a multiple of three, encode to 76-character lines, and only the last,
    // shorter block can carry padding.
    unsigned char block[kAttachmentBlock];
    while (ok) {
        const std::size_t n = std::fread(block, 1, sizeof block, file.get());
        // fread gives 0 both at the end and on an error; ferror below tells them apart.
        if (n == 0)
            break;
        ok = SmtpSendLine(socket, Base64Encode(block, n));
    }
    // A read error would send a cut-off list as if it were whole.
    return ok && !std::ferror(file.get());
}

bool SendMessageContent(SmtpSocket& socket, std::string_view sender, std::string_view recipients,
                        std::string_view subject, std::string_view body,
                        const std::vector<std::string>& attachmentPaths, const MailStamp& stamp) {
    const bool multipart = !attachmentPaths.empty();
    bool ok = SendHeaderLine(socket, "From: %s", sender) &&
              SendHeaderLine(socket, "To: %s", recipients) &&
              SendHeaderLine(socket, "Subject: %s", subject) &&
              SmtpSendLine(socket, "Date: %s", stamp.Date) &&
              SmtpSendLine(socket, "Message-ID: %s", stamp.MessageId);
    // The multipart frame opens its first boundary before the text part; without attachments the
    // text part's Content-Type lines stand among the message headers.
    if (ok && multipart) {
        ok = SmtpSendLine(socket, "MIME-Version: 1.0") &&
             SmtpSendLine(socket, "Content-Type: multipart/mixed;") &&
             SmtpSendLine(socket, "\tboundary=\"%s\"", kBoundaryText) && SmtpSendLine(socket, "") &&
             SmtpSendLine(socket, "This is a multi-part message in MIME format.") &&
             SmtpSendLine(socket, "") && SmtpSendLine(socket, "--%s", kBoundaryText);
    }
    ok = ok && SmtpSendLine(socket, "Content-Type: text/plain;") &&
         SmtpSendLine(socket, "\tcharset=\"iso-2022-jp\"") &&
         SmtpSendLine(socket, "Content-Transfer-Encoding: 7bit") &&
         SmtpSendLine(socket, "X-Mailer: bexil library") && SmtpSendLine(socket, "");
    // The blank line just sent ends the headers; each later step runs only while ok holds, so the
    // first failed send ends the content.
    if (ok) {
        for (const std::string& line : BodyLines(body)) {
            if (!(ok = SmtpSendLine(socket, line)))
                break;
        }
    }
    if (ok && multipart) {
        for (const std::string& path : attachmentPaths) {
            if (!(ok = SendAttachment(socket, path)))
                break;
        }
        // The closing boundary carries a trailing "--" and is sent only when every attachment went
        // whole.
        ok = ok && SmtpSendLine(socket, "") && SmtpSendLine(socket, "--%s--", kBoundaryText);
    }
    return ok;
}

} // namespace qivor
