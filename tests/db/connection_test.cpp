// The connection string and opening the components in the window's loading order.
#include <gtest/gtest.h>

#include "data/EntryTableSettings.h"
#include "jet/Error.h"
#include "platform/db/ConnectionString.h"
#include "tests/db/DbTestSupport.h"

using dbtest::ErrorCapture;
using dbtest::FakeTable;
using dbtest::Rig;

TEST(ConnectionString, ParsesQuotesBlanksAndEmptyPairs) {
    const auto s = db::ConnectionString::parse(
        u" Provider = Jet ; ;Data Source=\"a;b\"\"c\" ;Password='';Extended='x''y';last=1");
    EXPECT_EQ(s.items(), (std::vector<db::ConnectionString::Item>{{u"Provider", u"Jet"},
                                                                  {u"Data Source", u"a;b\"c"},
                                                                  {u"Password", u""},
                                                                  {u"Extended", u"x'y"},
                                                                  {u"last", u"1"}}));
    EXPECT_EQ(s.value(u"data source"), u"a;b\"c");
    EXPECT_FALSE(s.value(u"User ID"));
    // Written out and read again, quotes and all, the pairs are the same.
    EXPECT_EQ(db::ConnectionString::parse(s.format()).items(), s.items());
    for (const std::u16string bad : {u"Provider", u"a=\"open", u"=x;", u"a=\"x\"y;"}) {
        SCOPED_TRACE(dbtest::utf8(bad));
        EXPECT_THROW(db::ConnectionString::parse(bad), jet::Error);
    }
}

TEST(Loading, NothingOpensUntilLoadedThenConnectionBeforeTable) {
    auto fake = FakeTable::dictionary({{u"кыл", u"язык", u"кыл: язык"}});
    Rig rig(fake);
    std::vector<db::StoreOptions> opened;
    rig.connection.setStoreOpener([&](const db::StoreOptions& options) {
        opened.push_back(options);
        return dbtest::openFake(fake);
    });
    EXPECT_FALSE(rig.connection.Connected());
    EXPECT_FALSE(rig.table.Active());
    EXPECT_EQ(rig.connection.Mode(), db::cmShareDenyNone);
    EXPECT_FALSE(rig.connection.LoginPrompt());
    EXPECT_EQ(rig.table.TableName(), dictionary::kTable);
    EXPECT_EQ(rig.table.CursorType(), db::ctStatic);
    EXPECT_EQ(rig.table.CursorLocation(), db::clUseClient);

    rig.connection.Loaded();
    EXPECT_TRUE(rig.connection.Connected());
    EXPECT_FALSE(rig.table.Active());
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].dataSource, "udm.vrk");  // the bare name, as given
    EXPECT_EQ(opened[0].password, u"");
    EXPECT_FALSE(opened[0].readOnly);

    rig.table.Loaded();
    EXPECT_EQ(rig.table.State(), db::dsBrowse);
    EXPECT_EQ(rig.memo.text, u"кыл: язык");
    EXPECT_EQ(opened.size(), 1u);
}

TEST(Loading, FailedConnectionIsReportedTwiceAndTheTableStaysClosed) {
    Rig rig(FakeTable::dictionary({}));
    int attempts = 0;
    rig.connection.setStoreOpener([&](const db::StoreOptions&) {
        ++attempts;
        return dbtest::openFake(nullptr, "Could not find file '/home/u/udm.vrk'.");
    });
    ErrorCapture errors;
    rig.load();
    EXPECT_EQ(attempts, 2);  // the table's second attempt
    EXPECT_EQ(errors.messages,
              (std::vector<std::string>{"Could not find file '/home/u/udm.vrk'.",
                                        "Could not find file '/home/u/udm.vrk'."}));
    EXPECT_EQ(rig.table.State(), db::dsInactive);
    EXPECT_TRUE(rig.link.events.empty());
    EXPECT_EQ(rig.memo.text, u"");
}

TEST(Loading, TableOpensWhenItsSecondAttemptSucceeds) {
    auto fake = FakeTable::dictionary({{u"кыл"}});
    Rig rig(fake);
    int attempts = 0;
    rig.connection.setStoreOpener([&](const db::StoreOptions&) {
        return dbtest::openFake(
            fake, ++attempts == 1 ? std::optional<std::string>("busy") : std::nullopt);
    });
    ErrorCapture errors;
    rig.load();
    EXPECT_EQ(errors.messages, (std::vector<std::string>{"busy"}));
    EXPECT_TRUE(rig.table.Active());
}

TEST(Loading, ConnectionNeedsTheJetProviderAndADataSource) {
    Rig rig(FakeTable::dictionary({}));
    rig.connection.setProvider(u"SQLOLEDB");
    EXPECT_THROW(rig.connection.Open(), jet::Error);
    rig.connection.setProvider(u"");  // then the string's provider counts
    rig.connection.setConnectionString(u"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=\"\";");
    EXPECT_THROW(rig.connection.Open(), jet::Error);
    EXPECT_FALSE(rig.connection.Connected());
}

TEST(Loading, ClosingTheConnectionClosesTheTable) {
    Rig rig(FakeTable::dictionary({{u"кыл"}}));
    rig.open();
    rig.link.take();
    rig.connection.Close();
    EXPECT_FALSE(rig.table.Active());
    EXPECT_EQ(rig.link.take(), (std::vector<std::string>{"UpdateState"}));
}
