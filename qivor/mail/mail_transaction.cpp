/*
 * Turns the mail settings into an SMTP envelope and runs one transaction. The sender and
 * recipients texts are cleaned of control characters, reduced to bare addresses by SenderAddress
 * and RecipientAddresses, and sent as MAIL FROM and RCPT TO; SendMessageContent then writes the
 * message after DATA. RecipientsFromLines and RecipientLines convert the recipients setting
 * between its one-line form and a field with one recipient a line.
 */
#include "qivor/mail/mail_transaction.h"

#include "qivor/mail/report_message.h"
#include "qivor/mail/smtp_client.h"

namespace qivor {

std::string RemoveControlCharacters(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        // Bytes from 0x80 up, such as CP932 text, stay.
        if (static_cast<unsigned char>(c) >= 0x20)
            out.push_back(c);
    }
    return out;
}

std::string SenderAddress(std::string_view sender) {
    const std::size_t open = sender.find('<');
    if (open == std::string_view::npos)
        return std::string(sender);
    const std::string_view rest = sender.substr(open + 1);
    return std::string(rest.substr(0, rest.find('>')));
}

bool RecipientAddresses(std::string_view recipients, std::vector<std::string>& addresses) {
    addresses.clear();
    if (recipients.find('<') != std::string_view::npos) {
        for (std::size_t open = recipients.find('<'); open != std::string_view::npos;
             open = recipients.find('<', open + 1)) {
            const std::string_view rest = recipients.substr(open + 1);
            const std::string_view part = rest.substr(0, rest.find('>'));
            if (part.empty())
                return false;
            addresses.emplace_back(part);
            // Stepping past the address makes the next search start after it; text outside the
            // brackets is ignored, so "A <x@y>, B <p@q>" gives x@y and p@q.
            open += part.size();
        }
    } else if (recipients.find(';') != std::string_view::npos) {
        std::size_t start = 0;
        for (;;) {
            const std::size_t semicolon = recipients.find(';', start);
            // At the last part semicolon is npos and the subtraction takes the rest of the text;
            // "a;;b;" gives a and b, the parts not trimmed.
            const std::string_view part = recipients.substr(start, semicolon - start);
            if (!part.empty())
                addresses.emplace_back(part);
            if (semicolon == std::string_view::npos)
                break;
            start = semicolon + 1;
        }
    } else {
        addresses.emplace_back(recipients);
    }
    return !addresses.empty();
}

namespace {

std::string_view TrimBlanks(std::string_view text) {
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// Calls take for every non-blank piece of text between separators.
template <typename Take>
void ForEachPiece(std::string_view text, std::string_view separators, Take take) {
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find_first_of(separators, start);
        // Each separator character counts alone, so CR LF leaves an empty piece between them,
        // dropped here along with blank-only pieces.
        const std::string_view piece = TrimBlanks(text.substr(start, end - start));
        if (!piece.empty())
            take(piece);
        if (end == std::string_view::npos)
            return;
        start = end + 1;
    }
}

} // namespace

std::string RecipientsFromLines(std::string_view lines) {
    std::string joined;
    ForEachPiece(lines, "\r\n", [&joined](std::string_view line) {
        if (!joined.empty())
            joined += ';';
        // " a@x " CR LF CR LF "b@y" becomes "a@x;b@y".
        joined += line;
    });
    return joined;
}

std::string RecipientLines(std::string_view recipients) {
    std::string lines;
    ForEachPiece(recipients, ";", [&lines](std::string_view recipient) {
        if (!lines.empty())
            lines += "\r\n";
        lines += recipient;
    });
    return lines;
}

bool SendMailMessage(SmtpSocket& socket, std::string_view sender, std::string_view recipients,
                     std::string_view subject, std::string_view body,
                     const std::vector<std::string>& attachmentPaths, const MailStamp& stamp) {
    // The cleaned texts feed both envelope and headers, so a CR or LF inside a setting cannot
    // split a command or a header line.
    const std::string cleanSender = RemoveControlCharacters(sender);
    const std::string cleanRecipients = RemoveControlCharacters(recipients);
    const std::string cleanSubject = RemoveControlCharacters(subject);

    const std::string from = SenderAddress(cleanSender);
    // Only an empty address taken from brackets is turned down; a sender without "<" is used as it
    // stands.
    if (from.empty() && cleanSender.find('<') != std::string::npos)
        return false;
    std::vector<std::string> to;
    if (!RecipientAddresses(cleanRecipients, to))
        return false;

    // Each envelope command must be answered 250 and DATA 354 before the content and the lone "."
    // that ends it.
    if (!SmtpCommand(socket, "MAIL FROM: %s", from, "250"))
        return false;
    for (const std::string& address : to) {
        if (!SmtpCommand(socket, "RCPT TO: %s", address, "250"))
            return false;
    }
    if (!SmtpCommand(socket, "DATA", "354"))
        return false;
    if (!SendMessageContent(socket, cleanSender, cleanRecipients, cleanSubject, body,
                            attachmentPaths, stamp))
        return false;
    return SmtpCommand(socket, ".", "250");
}

} // namespace qivor
