import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startSession } from '../support/browser.mjs';

let session;
before(async () => { session = await startSession(); });
after(async () => { await session.close(); });

test('a page with only the theme: light text in the system stack on charcoal, no scrolling, no selection', async () => {
  const { page } = await session.open('/__test__/theme.html', { host: false });
  const look = await page.evaluate(() => {
    const body = getComputedStyle(document.body);
    const text = getComputedStyle(document.getElementById('text'));
    return {
      color: body.color,
      background: body.backgroundColor,
      font: body.fontFamily,
      overflow: body.overflow,
      select: text.userSelect,
      margin: text.margin,
    };
  });
  assert.equal(look.color, 'rgb(245, 245, 245)');
  assert.equal(look.background, 'rgb(17, 17, 17)');
  assert.match(look.font, /^-apple-system, BlinkMacSystemFont, "Segoe UI Variable Display", "Segoe UI", Roboto/);
  assert.equal(look.overflow, 'hidden');
  assert.equal(look.select, 'none');
  assert.equal(look.margin, '0px');
});

test('keyboard focus on a pill button shows the accent border and glow ring; the active tool button is yellow with a charcoal icon', async () => {
  const { page } = await session.open('/__test__/theme.html', { host: false });
  // Look at the end state of the eased changes.
  await page.addStyleTag({ content: '* { transition: none !important; }' });
  await page.keyboard.press('Tab');
  const look = await page.evaluate(() => {
    const pill = getComputedStyle(document.getElementById('pill'));
    const tool = getComputedStyle(document.getElementById('tool'));
    const icon = getComputedStyle(document.getElementById('tool-icon'));
    return {
      focused: document.activeElement.id,
      pillBorder: pill.borderColor,
      pillRing: pill.boxShadow,
      toolBackground: tool.backgroundColor,
      iconStroke: icon.stroke,
    };
  });
  assert.equal(look.focused, 'pill');
  assert.equal(look.pillBorder, 'rgb(255, 212, 0)');
  assert.equal(look.pillRing, 'rgba(255, 212, 0, 0.22) 0px 0px 0px 2px');
  assert.equal(look.toolBackground, 'rgb(255, 212, 0)');
  assert.equal(look.iconStroke, 'rgb(17, 17, 17)');
});
