// The mailbox's item actions: taking the item lying in it, sending an inventory item by mail, and mail that
// cannot be read.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <memory>
#include <string>

#include "GameFixture.h"
#include "SteerFixture.h"
#include "character/Item.h"
#include "character/ItemMgr.h"
#include "character/StateMgr.h"
#include "platform/SqliteStore.h"
#include "platform/Store.h"

using namespace tv;
using tvtest::Steer;

namespace {

// The mail is checked in two places: the panel's "mail" property holds the live item of an open
// mailbox, and key "o" of the "mail" store holds the record. putMail() and clearMail() write only
// the store, so a panel that is already open keeps its old item.
struct MailActions : Steer {
    ItemMgr& im() { return *player().imgr; }
    std::shared_ptr<Item> mailed() {
        auto* it = game.mailPanel->prop<std::shared_ptr<Item>>("mail");
        // A missing property and an empty pointer both come back as null, so a test can simply
        // check the result.
        return it ? *it : nullptr;
    }
    Value stored() {
        auto s = p.stores().open("mail");
        // Copied out before the close, so the result does not depend on the store still being
        // open.
        Value o = s->data().get("o");
        s->close();
        return o;
    }
    void putMail(const std::string& type, int32_t level, int32_t rarity, int32_t count = 1) {
        auto r = std::make_shared<Record>();
        r->set("type", type);
        r->set("level", level);
        r->set("rarity", rarity);
        r->set("count", count);
        auto s = p.stores().open("mail");
        s->data().set("o", Value(r));
        s->flush();
        s->close();
    }
    // Changes the store behind the panel's back, as another character would by taking the mail.
    void clearMail() {
        auto s = p.stores().open("mail");
        s->data().erase("o");
        s->flush();
        s->close();
    }
    std::shared_ptr<Item> carry(const std::string& type, int32_t level = 10, int32_t rarity = 1) {
        auto it = std::make_shared<Item>(game);
        // EXPECT and not ASSERT: gtest's fatal checks need a function that returns void, and this
        // one returns the item.
        EXPECT_TRUE(it->Init(type, level, rarity));
        it->Activate(player());
        im().AddItem(it);
        im().UpdateItemDisplay();
        return it;
    }
    void fillInventory() {
        // The bound of 20 ends the loop even if AddItem stops adding; the check below then reports
        // the shortfall.
        for (int k = 0; k < 20 && im().itemCount < im().itemMax; ++k) carry("sword", 5, 1);
        ASSERT_EQ(im().itemCount, im().itemMax);
    }
    bool carried(const std::shared_ptr<Item>& it) {
        // Compares pointers, so another sword of the same level does not count. An item still
        // listed but flagged for removal counts as gone.
        for (const auto& k : im().itemList)
            if (k == it && !k->remove) return true;
        return false;
    }
    void click(const std::shared_ptr<Item>& it) {
        // The release is dispatched on the item's own picture, so no pointer position has to be
        // worked out.
        PointerEvent e;
        e.type = PointerType::Release;
        e.target = e.currentTarget = it->img.get();
        it->img->dispatch(e);
    }
    // Both the flag and the position must agree: a panel still flagged but moved to 800 or beyond
    // counts as closed.
    bool panelOpen() { return st().mail && game.mailPanel->x < 800; }
};

TEST_F(MailActions, TakingTheMailEmptiesTheMailbox) {
    putMail("sword", 10, 2);
    st().Mail();
    auto got = mailed();
    ASSERT_TRUE(got);
    // Kept from before the click, so the last check can tell that the click itself wrote the
    // character again.
    const auto saved = p.store.flushed("char1");
    click(got);
    EXPECT_TRUE(carried(got));
    EXPECT_FALSE(got->ismail);
    EXPECT_EQ(got->img->parent(), im().itemPanel.get());
    EXPECT_FALSE(mailed());
    EXPECT_TRUE(stored().isNone());
    EXPECT_FALSE(panelOpen());
    EXPECT_NE(p.store.flushed("char1"), saved) << "taking the mail saves";
}

TEST_F(MailActions, NoRoomOrNoMailTakesNothing) {
    // A full inventory: the item stays in the mailbox.
    putMail("sword", 10, 2);
    st().Mail();
    // Filled after the mailbox has opened, so the item is already in the panel and only the lack
    // of room can stop the take.
    fillInventory();
    const int count = im().itemCount;
    auto got = mailed();
    click(got);
    EXPECT_EQ(im().itemCount, count);
    EXPECT_EQ(mailed(), got);
    EXPECT_TRUE(stored().isRecord());
    EXPECT_TRUE(panelOpen());
    st().MailDone();

    // Another character took it meanwhile: the stale item leaves the panel and nothing comes.
    for (auto& it : im().itemList) it->remove = true;
    im().UpdateItemDisplay();
    st().Mail();
    got = mailed();
    ASSERT_TRUE(got);
    // Must follow Mail(): cleared earlier, the panel would have had no item to click.
    clearMail();
    click(got);
    EXPECT_FALSE(carried(got));
    EXPECT_FALSE(mailed());
    EXPECT_FALSE(got->img->parent());
    EXPECT_TRUE(stored().isNone());
}

TEST_F(MailActions, SendingPutsTheItemInTheMailbox) {
    auto sword = carry("sword", 12, 3);
    st().Mail();
    click(sword);
    EXPECT_FALSE(carried(sword));
    // Leaving the list is not enough; the picture must leave the inventory panel too.
    EXPECT_NE(sword->img->parent(), im().itemPanel.get());
    EXPECT_FALSE(panelOpen());
    Value o = stored();
    ASSERT_TRUE(o.isRecord());
    EXPECT_EQ(o.record()->get("type"), Value("sword"));
    EXPECT_EQ(o.record()->get("level"), Value(int32_t{12}));
    EXPECT_EQ(o.record()->get("rarity"), Value(int32_t{3}));
    EXPECT_EQ(o.record()->get("count"), Value(int32_t{1}));
}

TEST_F(MailActions, SendingSwapsWithTheMailboxItemEvenWhenFull) {
    putMail("shield", 8, 2);
    st().Mail();
    auto waiting = mailed();
    ASSERT_TRUE(waiting);
    // Carried before the rest is filled up, so the sword holds one of the counted places. Sending
    // it frees that place for the shield, and the count ends where it began.
    auto sword = carry("sword", 12, 3);
    fillInventory();
    const int count = im().itemCount;
    click(sword);
    EXPECT_TRUE(carried(waiting));
    EXPECT_FALSE(waiting->ismail);
    EXPECT_EQ(waiting->img->parent(), im().itemPanel.get());
    EXPECT_FALSE(carried(sword));
    EXPECT_EQ(im().itemCount, count);
    Value o = stored();
    ASSERT_TRUE(o.isRecord());
    EXPECT_EQ(o.record()->get("type"), Value("sword"));
}

TEST_F(MailActions, OnlyASendReplacesMailThatCannotBeRead) {
    auto r = std::make_shared<Record>();
    r->set("type", "a thing of the future");
    r->set("level", 10);
    r->set("rarity", 1);
    r->set("count", 1);
    const Value unreadable(r);
    {
        auto s = p.stores().open("mail");
        s->data().set("o", unreadable);
        s->flush();
        s->close();
    }
    // Opened and closed, again and again: the record stays.
    for (int k = 0; k < 2; ++k) {
        // Two rounds, because a close that damaged the record would also spoil what the next
        // opening reads. The panel shows no item, yet the stored value must still equal the one
        // written above.
        st().Mail();
        EXPECT_FALSE(mailed());
        st().MailDone();
        EXPECT_EQ(stored(), unreadable);
    }
    auto sword = carry("sword", 12, 3);
    st().Mail();
    click(sword);
    EXPECT_FALSE(carried(sword));
    Value o = stored();
    ASSERT_TRUE(o.isRecord());
    EXPECT_EQ(o.record()->get("type"), Value("sword"));
}

TEST_F(MailActions, OnlyCarriedEquipmentCanBeSent) {
    // One item for each reason to refuse: the first is worn, the second is flagged as an heirloom,
    // and the third has an empty slot, so it is no equipment.
    auto worn = carry("sword", 1, 1);
    worn->Equip(true);
    ASSERT_TRUE(worn->equiped);
    auto heirloom = carry("shield", 10, 2);
    heirloom->heirloom = true;
    auto cloth = carry("Linen Cloth", 5, 0);
    ASSERT_TRUE(cloth->slot.empty());
    st().Mail();
    // The mailbox is opened once for all three, so each refused click must leave it open and empty
    // for the next.
    for (const auto& it : {worn, heirloom, cloth}) {
        SCOPED_TRACE(it->type);
        click(it);
        EXPECT_TRUE(panelOpen());
        EXPECT_TRUE(stored().isNone());
        EXPECT_FALSE(mailed());
    }
    EXPECT_TRUE(worn->equiped);
    EXPECT_TRUE(carried(heirloom));
    EXPECT_TRUE(carried(cloth));
}

}  // namespace

// The mail store's bytes on disk cannot be decoded at all: the mailbox shows empty, and those bytes stay where
// they are until a send replaces them.
TEST(MailStore, UndecodableBytesStayUntilASendReplacesThem) {
    using namespace tv::testing;
    TempFolder dir;
    const std::string db = dir.file("saves.db");
    {
        // The scope ends this run and its provider before the row is overwritten, so nothing held
        // in memory can write the old data back.
        SqliteStoreProvider stores(db);
        GameRun run(stores);
        run.create(1, "Postman");
        ASSERT_TRUE(run.inPlay());
    }
    // Opens a connection of its own for each statement and returns the first column of the last
    // row. No row, or a NULL, gives an empty string.
    auto raw = [&](const std::string& sql) {
        sqlite3* h = nullptr;
        sqlite3_open(db.c_str(), &h);
        std::string out;
        sqlite3_exec(
            h, sql.c_str(),
            [](void* o, int, char** v, char**) {
                *static_cast<std::string*>(o) = v[0] ? v[0] : "";
                // Zero lets sqlite3_exec go on; any other value would abort the statement.
                return 0;
            },
            &out, nullptr);
        sqlite3_close(h);
        return out;
    };
    // Works whether or not the first run left a "mail" row.
    raw("INSERT OR REPLACE INTO stores(name, data) VALUES('mail', x'DEADBEEF')");
    const std::string mailBytes = "SELECT hex(data) FROM stores WHERE name = 'mail'";
    {
        SqliteStoreProvider stores(db);
        GameRun run(stores);
        run.select(1);
        ASSERT_TRUE(run.inPlay());
        StateMgr& st = *run.game.player->stmgr;
        st.Mail();
        EXPECT_FALSE(run.game.mailPanel->prop<std::shared_ptr<Item>>("mail"));
        st.MailDone();
        // Read over a separate connection, so this checks the database itself and not what the
        // game's provider has in memory.
        EXPECT_EQ(raw(mailBytes), "DEADBEEF");

        auto sword = std::make_shared<Item>(run.game);
        ASSERT_TRUE(sword->Init("sword", 1, 1));
        sword->Activate(*run.game.player);
        run.game.player->imgr->AddItem(sword);
        run.game.player->imgr->UpdateItemDisplay();
        st.Mail();
        // Calls the handler directly, without the pointer event that the tests above send.
        run.game.player->imgr->ItemClick(sword);
        auto mail = stores.open("mail");
        Value o = mail->data().get("o");
        ASSERT_TRUE(o.isRecord());
        EXPECT_EQ(o.record()->get("type"), Value("sword"));
    }
}
