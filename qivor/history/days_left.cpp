/*
 * Estimates how many days a supply has left from its recorded history. HistoryDays turns the
 * history's time text into fractional days since 1970. DaysLeft walks one supply row's readings,
 * which must be in time order, and keeps only the readings of the current cartridge. It fits a
 * least-squares line of level against day and extends it to level zero, counting from the latest
 * reading.
 */
#include "qivor/history/days_left.h"

#include <cmath>
#include <cstdio>
#include <set>

#include "qivor/history/supply_status.h"
#include "qivor/model/fixed_text.h"

namespace qivor {

namespace {

// Days from 1970-01-01 to the civil date (proleptic Gregorian calendar).
long DaysFromCivil(long year, unsigned month, unsigned day) {
    // Counting years from March puts the leap day at the end of the year, so January and February
    // belong to the year before. Example: 1970-01-01 gives era 4, yearOfEra 369, dayOfYear 306 and
    // dayOfEra 135080. Then 4 × 146097 + 135080 − 719468 = 0.
    year -= month <= 2 ? 1 : 0;
    // Subtracting 399 makes the division round down for negative years.
    const long era = (year >= 0 ? year : year - 399) / 400;
    const unsigned yearOfEra = static_cast<unsigned>(year - era * 400);
    const unsigned dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + static_cast<long>(dayOfEra) - 719468;
}

struct Point {
    double Day;
    int Percent;
};

} // namespace

std::optional<double> HistoryDays(const std::string& time) {
    int year, month, day, hour, minute, second;
    // The form the history writes ("YYYY-MM-DD HH:MM:SS") read directly, as a
    // course is read a time per supply; anything else as sscanf reads it.
    static constexpr char kForm[] = "0000-00-00 00:00:00";
    // Fast path: exactly 19 characters, with a digit wherever kForm has '0' and the same
    // punctuation everywhere else.
    bool written = time.size() == sizeof kForm - 1;
    for (std::size_t i = 0; written && i < time.size(); ++i)
        written = kForm[i] == '0' ? time[i] >= '0' && time[i] <= '9' : time[i] == kForm[i];
    auto number = [&time](std::size_t at, std::size_t digits) {
        int value = 0;
        for (std::size_t i = at; i < at + digits; ++i)
            value = value * 10 + (time[i] - '0');
        return value;
    };
    char tail;
    // Otherwise sscanf must fill exactly six fields. A seventh field, tail, means text follows the
    // seconds, and the time is refused.
    if (written) {
        year = number(0, 4);
        month = number(5, 2);
        day = number(8, 2);
        hour = number(11, 2);
        minute = number(14, 2);
        second = number(17, 2);
        // Only the month and the day are range-checked.
        if (month < 1 || month > 12 || day < 1 || day > 31)
            return std::nullopt;
    } else if (std::sscanf(time.c_str(), "%4d-%2d-%2d %2d:%2d:%2d%c", &year, &month, &day, &hour,
                           &minute, &second, &tail) != 6 ||
               month < 1 || month > 12 || day < 1 || day > 31)
        return std::nullopt;
    // Example: "1970-01-02 12:00:00" gives 1 + 43200/86400 = 1.5.
    return static_cast<double>(
               DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day))) +
           (hour * 3600.0 + minute * 60.0 + second) / 86400.0;
}

std::optional<int> DaysLeft(const std::vector<SupplyReading>& course) {
    std::vector<Point> cartridge;
    std::string description;
    std::optional<int> last;
    for (const SupplyReading& reading : course) {
        const std::optional<double> day = HistoryDays(reading.Time);
        const std::optional<int> percent = SupplyPercent(reading.Supply);
        const std::string_view name = FieldText(reading.Supply.Description);
        // A new description is another supply, so the cartridge and the latest level start over.
        if (name != description) {
            cartridge.clear();
            description.assign(name);
            last.reset();
        }
        if (!day || !percent) {
            // A level in words says nothing of the line; the latest one means
            // there is no figure at all.
            last.reset();
            // Compared by address, to tell whether this is the final reading.
            if (&reading == &course.back())
                return std::nullopt;
            continue;
        }
        // A rise of more than kRefillRise points means a refill: 40 then 46 starts over, but 40
        // then 45 does not.
        if (!cartridge.empty() && *percent > cartridge.back().Percent + kRefillRise)
            cartridge.clear();
        cartridge.push_back({*day, *percent});
        last = *percent;
    }
    // Also covers an empty course.
    if (cartridge.size() < 2 || !last)
        return std::nullopt;
    std::set<int> levels;
    for (const Point& p : cartridge)
        levels.insert(p.Percent);
    const double span = cartridge.back().Day - cartridge.front().Day;
    // Two distinct levels, and a first-to-last span of at least kDaysLeftMinimumSpan days, are
    // needed for a meaningful slope.
    if (levels.size() < 2 || span < kDaysLeftMinimumSpan)
        return std::nullopt;

    // Least squares: percent = a + b * day.
    double meanDay = 0, meanPercent = 0;
    for (const Point& p : cartridge) {
        meanDay += p.Day;
        meanPercent += p.Percent;
    }
    meanDay /= static_cast<double>(cartridge.size());
    meanPercent /= static_cast<double>(cartridge.size());
    double covariance = 0, variance = 0;
    for (const Point& p : cartridge) {
        covariance += (p.Day - meanDay) * (p.Percent - meanPercent);
        variance += (p.Day - meanDay) * (p.Day - meanDay);
    }
    if (variance <= 0)
        return std::nullopt;
    const double slope = covariance / variance;
    // A flat or rising line never reaches empty.
    if (slope >= 0)
        return std::nullopt;
    // Where the fitted line reaches zero. Example: readings (day 0, 80%) and (day 10, 60%) give
    // means 5 and 70 and a slope of −2. The empty day is 5 + 35 = 40, so 40 − 10 = 30 days are
    // left.
    const double emptyDay = meanDay - meanPercent / slope;
    const double left = emptyDay - cartridge.back().Day;
    if (!std::isfinite(left))
        return std::nullopt;
    // Rounded down to whole days; an empty day already passed gives 0.
    return left <= 0 ? 0 : static_cast<int>(std::floor(left));
}

} // namespace qivor
