// GoogleTest's filter syntax over full test paths, and the filters refused as malformed.

#include "platform/console/TestFilter.h"

#include <gtest/gtest.h>

namespace {

using TextTestRunner::EUsageError;
using TextTestRunner::MatchesWildcard;
using TextTestRunner::TTestFilter;

// Each row gives a pattern, a text and the answer MatchesWildcard must return. The pattern has to
// cover the text from first to last character, so "A.Test" and "A.Tes" do not match either way
// round. '*' may stand for no characters at all, while '?' takes exactly one. The later tests go
// through TTestFilter::Parse, which combines such patterns into a filter or throws EUsageError.
TEST(Wildcard, MatchesTheWholeText) {
    struct Case {
        const char* pattern;
        const char* text;
        bool matches;
    };
    // "*.*.*" fails on "A.B" because it needs two dots and the text has one; "*a*b*c*" fails on
    // "xaybz" because no 'c' follows the 'b'.
    const Case cases[] = {
        {"A.Test", "A.Test", true},
        {"A.Test", "A.Tes", false},
        {"A.Tes", "A.Test", false},
        {"*", "", true},
        {"*", "A.Test", true},
        {"?", "", false},
        {"A.?est", "A.Test", true},
        {"A.?est", "A.est", false},
        {"*Test", "A.Test", true},
        {"*Test", "A.Tests", false},
        {"A*t", "A.Test.Last", true},
        {"*.*.*", "A.B", false},
        {"*a*b*c*", "xaybzc", true},
        {"*a*b*c*", "xaybz", false},
        {"a*a*a*a*b", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", false}, // no exponential back-tracking
        {"**", "x", true},
        {"A.*", "A.", true},
        {"A*", "A*B", true}, // a '*' in the text is text, not the pattern's star (fuzzing)
        {"*B*", "*A*B*", true},
        {"A?", "A?", true},
    };
    // A failed EXPECT_EQ does not end the loop, so the pattern and the text are streamed to tell
    // which row went wrong.
    for (const Case& c : cases) {
        EXPECT_EQ(MatchesWildcard(c.pattern, c.text), c.matches)
            << c.pattern << " against " << c.text;
    }
}

TEST(Filter, PositiveAndNegativePatternsOverFullPaths) {
    struct Case {
        const char* filter;
        const char* path;
        bool chosen;
    };
    const Case cases[] = {
        {"*", "TTestUnitAppl.TestScaleValue", true},
        // Full paths: a bare test name matches nothing.
        {"TestScaleValue", "TTestUnitAppl.TestScaleValue", false},
        {"*TestScaleValue", "TTestUnitAppl.TestScaleValue", true},
        {"TTestUnitAppl.*", "TTestUnitAppl.TestScaleValue", true},
        {"Other.*:TTestUnitAppl.TestScale*", "TTestUnitAppl.TestScaleEdit", true},
        {"Other.*:Third.*", "TTestUnitAppl.TestScaleEdit", false},
        {"TTestUnitAppl.*-*Scale*", "TTestUnitAppl.TestScaleEdit", false},
        {"TTestUnitAppl.*-*Scale*", "TTestUnitAppl.TestFuncScale", false},
        {"TTestUnitAppl.*-*Scale*", "TTestUnitAppl.TestDsgnVsRtmPPI", true},
        {"-*Edit:*Label", "TTestUnitAppl.TestScaleEdit", false},
        {"-*Edit:*Label", "TTestUnitAppl.TestScaleLabel", false},
        {"-*Edit:*Label", "TTestUnitAppl.TestScaleValue", true},
        {"A.?", "A.B", true},
        {"A.?", "A.BC", false},
        // Names may hold blanks (a class template's suite), as GoogleTest's filter allows.
        {"TGeneric<int, 2>.*", "TGeneric<int, 2>.TestOne", true},
        {"* *-*<int,*", "TGeneric<int, 2>.TestOne", false},
        {"TGeneric<int,?2>.*", "TGeneric<int, 2>.TestOne", true},
        // The first '-' starts the negative patterns; a later one is part of a pattern (a
        // class template's suite is named "TSigned<-1>").
        {"*-TSigned<-1>.*", "TSigned<-1>.TestFails", false},
        {"*-TSigned<-1>.*", "TSigned<1>.TestFails", true},
        {"*-TSigned<-1>.*", "TTestUnitAppl.TestScaleValue", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TTestFilter::Parse(c.filter).Matches(c.path), c.chosen)
            << c.filter << " on " << c.path;
    }
}

TEST(Filter, MalformedFiltersAreRefusedWithASentence) {
    const char* const malformed[] = {
        "",       // nothing at all
        "A::B",   // an empty pattern
        ":A",     //
        "A:",     //
        "A-",     // '-' with no negative pattern after it
        "A-B:",   //
        "A-B:-C", // a second '-'
        "A\tB",   // control characters
        "A\x1b[2J",
    };
    // ADD_FAILURE is reached only when Parse returns normally. An exception of another type is not
    // caught here, and GoogleTest then reports the test as failed.
    for (const char* filter : malformed) {
        try {
            TTestFilter::Parse(filter);
            ADD_FAILURE() << "accepted \"" << filter << '"';
        } catch (const EUsageError& problem) {
            // The message must be one sentence on one line: it ends with a full stop and holds no
            // line break.
            const std::string message = problem.what();
            EXPECT_FALSE(message.empty());
            EXPECT_EQ(message.back(), '.') << message;
            EXPECT_EQ(message.find('\n'), std::string::npos) << message;
        }
    }
}

} // namespace
