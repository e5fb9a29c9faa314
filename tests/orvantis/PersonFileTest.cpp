// The person file of the simulator's enroll command: the JSON reader and the field table.
#include <gtest/gtest.h>

#include <cstring>

#include "tools/terminal-sim/PersonFile.h"
#include "tools/terminal-sim/Simulator.h"

namespace {

// Checks the two halves of reading a person separately, with no simulator started: JSON text to a
// map of field texts, then such a map to a person record. The reader reports through its bool and
// an error text, while FillPerson returns the reason itself, empty when the person is accepted.
// Accepted input is compared with exact results, refused input only with a fragment of the reason.
TEST(PersonFile, JsonObjectsReadOrRefusedWithTheReason)
{
    std::map<std::string, std::string> out;
    std::string error;
    ASSERT_TRUE(sim::ParseJsonObject(
        R"( {"a": "x\"\\\/\n\u00e9\ud83d\ude00", "b": -12.5e3, "c": true, "d": false, "e": null, "f": 0} )", out, error))
        << error;
    EXPECT_EQ(out["a"], "x\"\\/\n\xC3\xA9\xF0\x9F\x98\x80");
    // A number stays the text it was written as: -12.5e3, not -12500.
    EXPECT_EQ(out["b"], "-12.5e3");
    EXPECT_EQ(out["c"], "1");
    EXPECT_EQ(out["d"], "0");
    EXPECT_EQ(out.count("e"), 0u) << "null leaves the field out";
    EXPECT_EQ(out["f"], "0");
    // out still holds the fields of the object before, so finding it empty proves that the reader
    // clears it.
    ASSERT_TRUE(sim::ParseJsonObject("{}", out, error));
    EXPECT_TRUE(out.empty());

    struct Case {
        const char* text;
        const char* reason;
    } bad[] = {
        {R"({"a": 1,})", "expected a text"},
        {R"({"a": {"b": 1}})", "only texts"},
        {R"({"a": [1]})", "only texts"},
        {R"({"a": 1, "a": 2})", "given twice"},
        {R"({"a": "open)", "unterminated"},
        {R"({"a": "\ud83d"})", "lone surrogate"},
        {R"({"a": "\q"})", "bad escape"},
        {"{\"a\": \"tab\there\"}", "control character"},
        {R"({"a": 01})", "expected a value"},
        {R"({"a": 1} x)", "text after"},
        {R"([1])", "expected '{'"},
        {"", "expected '{'"},
    };
    for (auto& c : bad) {
        // Cleared so that the reason of the case before cannot satisfy this one.
        error.clear();
        EXPECT_FALSE(sim::ParseJsonObject(c.text, out, error)) << c.text;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.text << " -> " << error;
        // Nothing read before the fault stays behind, such as the first "a" of the object that
        // gives it twice.
        EXPECT_TRUE(out.empty());
    }
}

TEST(PersonFile, FieldsByRecordOrShortNameAndTheirChecks)
{
    _stPersonItem p;
    std::string photo;
    ASSERT_EQ(sim::FillPerson({{"id", "7"}, {"card", "123"}, {"photo", "/x.jpg"}, {"ValidEndTime", "2030-01-02 03:04:05"}},
                              false, p, &photo), "");
    EXPECT_EQ(p.dwCustomizeID, 7u);
    // No name was given, so one is made from the id.
    EXPECT_STREQ(p.szName, "Person-7");
    EXPECT_EQ(p.dwMjCardFrom, 2) << "console card numbers are of the second kind";
    EXPECT_STREQ(p.szRFIDCard, "123");
    EXPECT_EQ(p.ValidEndTime.bySecond, 5);
    EXPECT_EQ(photo, "/x.jpg");
    // A name longer than its field is cut without splitting a double-byte character.
    ASSERT_EQ(sim::FillPerson({{"dwCustomizeID", "1"}, {"szName", std::string(30, 'a') + "\xE5\xBC\xA0"}}, true, p, nullptr), "");
    // The last character takes two bytes in CP936; neither of them is left after the cut.
    EXPECT_EQ(std::string(p.szName), std::string(30, 'a'));

    // 4294967296 is 2^32, one more than 32 bits hold. 1965-02-30 and 2030-04-31 have the right
    // shape but name days that do not exist.
    struct Case {
        std::map<std::string, std::string> fields;
        const char* reason;
    } bad[] = {
        {{{"name", "x"}}, "no customize id"},
        {{{"id", "1"}, {"nick", "x"}}, "unknown field nick"},
        {{{"id", "-1"}}, "bad value for id"},
        {{{"id", "4294967296"}}, "bad value for id"},
        {{{"id", "1.5"}}, "bad value for id"},
        {{{"id", "1"}, {"dwGender", "x"}}, "bad value for dwGender"},
        {{{"id", "1"}, {"stBirthday", "1965-13-01"}}, "bad value for stBirthday"},
        {{{"id", "1"}, {"stBirthday", "1965-02-30"}}, "bad value for stBirthday"},
        {{{"id", "1"}, {"stBirthday", "1965-2-1"}}, "bad value for stBirthday"},
        {{{"id", "1"}, {"ValidEndTime", "2030-04-31 00:00:00"}}, "bad value for ValidEndTime"},
        {{{"id", "1"}, {"ValidBeginTime", "2024-01-01"}}, "bad value for ValidBeginTime"},
    };
    for (auto& c : bad) {
        std::string why = sim::FillPerson(c.fields, false, p, nullptr);
        // An accepted person gives an empty text, in which no reason is found, so this also
        // catches a case wrongly let through.
        EXPECT_NE(why.find(c.reason), std::string::npos) << c.reason << " -> " << why;
    }
}

// Every short name the console's enroll takes is in its help, with the value it wants.
TEST(PersonFile, TheConsoleHelpNamesEveryShortName)
{
    const std::string help = sim::Simulator::Help();
    const std::pair<const char*, const char*> names[] = {{"id=N", "7"},      {"name=TEXT", "Ada"}, {"idcard=TEXT", "ID-5"},
                                                         {"card=N", "12"},   {"kind=K", "3"},      {"passes=N", "5"},
                                                         {"photo=FILE", "/x.jpg"}};
    for (const auto& [shown, value] : names) {
        // Takes the part before '=', so "id=N" gives "id"; an entry without '=' would leave strchr
        // null and the range invalid.
        const std::string name(shown, std::strchr(shown, '='));
        _stPersonItem p;
        // For "id" the key stands twice and the map keeps one entry; both values are valid ids.
        EXPECT_EQ(sim::FillPerson({{"id", "1"}, {name, value}}, false, p, nullptr), "") << name;
        EXPECT_NE(help.find(shown), std::string::npos) << shown;
    }
}

}  // namespace
