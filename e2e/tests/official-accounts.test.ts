import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import {
  entry,
  openChat,
  person,
  rest,
  until,
  type Person,
} from "../support/people";
import { startServer, type RunningServer } from "../support/server";
import { signIn } from "../support/session";

// 张三 finds and follows the demo account "Lumo 客服" (2), talks to it through its menu, receives an
// article the admin interface posts to its followers, recommends the account to 李四, and unfollows.

const ADMIN = "e2e-officials";
const SERVICE = 2;
const SHOTS =
  process.env.LUMO_E2E_SHOTS ??
  join(
    dirname(fileURLToPath(import.meta.url)),
    "..",
    "test-results",
    "official-accounts",
  );

let server: RunningServer;
let zhang: Person;
let li: Person;

async function admin(
  path: string,
  body: unknown,
): Promise<{ code: number; data: unknown; message?: string }> {
  const res = await fetch(`${server.url}${path}`, {
    method: "POST",
    headers: { "x-admin-token": ADMIN, "content-type": "application/json" },
    body: JSON.stringify(body),
  });
  return (await res.json()) as {
    code: number;
    data: unknown;
    message?: string;
  };
}

const shot = (p: Person, name: string) =>
  p.page.screenshot({ path: join(SHOTS, `${name}.png`) });
const chatTexts = (p: Person) =>
  p.page.locator(".micro-chat .micro-message").allInnerTexts();
const followedIds = async (p: Person) =>
  (
    await rest<{ microServerList: { id: number }[] }>(
      server.url,
      p.api,
      "GET",
      "/account/data/second",
    )
  ).microServerList.map((a) => a.id);

beforeAll(async () => {
  server = await startServer({ demo: true, adminToken: ADMIN });
  // Every demo user follows both accounts: 张三 starts without "Lumo 客服".
  const before = await signIn(server.url, "13800000001", "lumo123");
  await rest(
    server.url,
    before,
    "DELETE",
    `/micro/server/subscribe/${SERVICE}`,
  );
  zhang = await person(server.url, "13800000001");
  li = await person(server.url, "13800000002");
}, 120_000);

afterAll(async () => {
  await zhang?.browser.close();
  await li?.browser.close();
  await server?.stop();
});

describe("official accounts", () => {
  it("searches, follows from the results and enters the account, greeted by it", async () => {
    await zhang.page.locator('[title="服务号"]').click();
    await zhang.page.waitForURL((url) => url.pathname === "/micro");
    await zhang.page.getByPlaceholder("试试搜索’Lumo‘").fill("lumo");
    await zhang.page.getByPlaceholder("试试搜索’Lumo‘").press("Enter");
    const results = zhang.page
      .locator(".el-dialog", { hasText: "服务号" })
      .locator(".micro-result");
    await until(
      "both demo accounts found",
      async () => (await results.count()) === 2,
    );
    const service = zhang.page.locator(
      `.micro-result[data-account="${SERVICE}"]`,
    );
    const news = zhang.page.locator('.micro-result[data-account="1"]');
    expect(await news.getByRole("button").innerText()).toBe("进入服务号");
    expect(await service.getByRole("button").innerText()).toBe("关注");
    await shot(zhang, "search-results");

    await service.getByRole("button", { name: "关注" }).click();
    await until(
      "the button turns into 进入服务号",
      async () =>
        (await service.getByRole("button").innerText()) === "进入服务号",
    );
    expect(await news.getByRole("button").innerText()).toBe("进入服务号");
    expect(await followedIds(zhang)).toContain(SERVICE);

    await service.getByRole("button", { name: "进入服务号" }).click();
    await zhang.page.waitForURL(
      (url) =>
        url.pathname === "/micro/chat" &&
        url.searchParams.get("id") === String(SERVICE),
    );
    await until("the greeting", async () =>
      (await chatTexts(zhang)).some((t) =>
        t.includes("您好，这里是 Lumo 客服。"),
      ),
    );
  });

  it("a nested menu entry is answered by the demo webhook; a text entry answers locally", async () => {
    const bar = zhang.page.locator(".micro-menu-bar");
    await bar.getByRole("button", { name: "最新动态" }).click();
    await bar
      .locator(".micro-submenu")
      .getByRole("button", { name: "问候" })
      .click();
    await until("the webhook answer", async () =>
      (await chatTexts(zhang)).some((t) =>
        t.includes("你好！很高兴为你服务。"),
      ),
    );
    await bar.getByRole("button", { name: "关于" }).click();
    await until("the local answer", async () =>
      (await chatTexts(zhang)).some((t) => t.includes("Lumo IM+ 演示服务号")),
    );
    await shot(zhang, "menu-answers");
  });

  it("text typed in the editor is answered by the demo webhook", async () => {
    const asked: string[] = [];
    zhang.page.on("request", (req) => {
      if (new URL(req.url()).pathname.includes("webhook"))
        asked.push(req.url());
    });
    await zhang.page.locator(".micro-toggle").click();
    const send = zhang.page.getByRole("button", { name: "发送(S)" });
    expect(await send.isDisabled()).toBe(true);
    await zhang.page.locator(".micro-editor [contenteditable]").click();
    await zhang.page.keyboard.type("在吗");
    await send.click();
    await until("my text and its answer", async () => {
      const texts = await chatTexts(zhang);
      return (
        texts.some((t) => t.trim() === "在吗") &&
        texts.some((t) => t.includes("收到：在吗"))
      );
    });
    // The page asks the service, never the account's address itself.
    expect(asked.map((url) => new URL(url).pathname)).toEqual([
      `/micro/server/webhook/${SERVICE}`,
    ]);
    await zhang.page.locator(".micro-toggle").click();
    await shot(zhang, "text-answer");
  });

  it("an article posted by the admin interface reaches the follower live; 查看全文 opens its web link", async () => {
    const article = {
      image: "/file/zuno-emoticon-logo/1",
      title: "客服上线啦",
      content: "<b>全天</b>为你服务<script>x()</script>",
      link: "https://example.com/help/online",
    };
    const sent = await admin(`/admin/micro/${SERVICE}/messages`, {
      format: 6,
      content: article,
    });
    expect(sent.code).toBe(200);
    const card = zhang.page.locator(".micro-chat .article", {
      hasText: "客服上线啦",
    });
    await card.waitFor({ timeout: 20_000 });
    expect(await card.locator(".article-summary").innerHTML()).not.toContain(
      "script",
    );
    expect(await card.innerText()).toContain("查看全文");
    await zhang.page.evaluate(() => {
      const w = window as unknown as { opened: string[] };
      w.opened = [];
      window.open = (url) => (w.opened.push(String(url)), null);
    });
    await card.locator(".article-more").click();
    expect(
      await zhang.page.evaluate(
        () => (window as unknown as { opened: string[] }).opened,
      ),
    ).toEqual([article.link]);
    await shot(zhang, "article");
  });

  it("推荐给好友 sends the account card to 李四", async () => {
    await zhang.page.locator(".micro-chat-more").click();
    await zhang.page.waitForURL(
      (url) =>
        url.pathname === "/microinfo" &&
        url.searchParams.get("fid") === String(SERVICE),
    );
    await zhang.page.getByRole("button", { name: "推荐给好友" }).click();
    const picker = zhang.page.locator(".el-dialog", {
      has: zhang.page.locator(".picker-item"),
    });
    await picker
      .locator(`.picker-item[data-type="chat"][data-id="${li.id}"]`)
      .click();
    await picker.getByRole("button", { name: "确定" }).click();
    await until(
      "李四 has the conversation",
      async () => (await entry(li, zhang.id).count()) === 1,
    );
    await openChat(li, zhang.id);
    const card = li.page.locator(".chat-messages", { hasText: "服务号名片" });
    await card.waitFor();
    expect(await card.innerText()).toContain("Lumo 客服");
    await shot(li, "recommended-card");
  });

  it("unfollowing removes the account, its conversation and its history", async () => {
    await zhang.page.getByRole("button", { name: "取消关注" }).click();
    const box = zhang.page.locator(".el-message-box", {
      hasText: "确定要取消关注吗, 是否继续?",
    });
    await box.getByRole("button", { name: "确定" }).click();
    await zhang.page.waitForURL((url) => url.pathname === "/micro");
    await until(
      "gone from the side list",
      async () =>
        (await zhang.page
          .locator(`.micro-item[data-account="${SERVICE}"]`)
          .count()) === 0,
    );
    expect(
      await zhang.page.locator('.micro-item[data-account="1"]').count(),
    ).toBe(1);
    expect(await followedIds(zhang)).not.toContain(SERVICE);
    await zhang.page.locator('[title="聊天"]').click();
    await zhang.page.waitForURL((url) => url.pathname === "/");
    expect(await entry(zhang, SERVICE, "200").count()).toBe(0);
    await shot(zhang, "unfollowed");
  });
});
