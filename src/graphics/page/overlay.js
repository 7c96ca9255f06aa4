// Shotwright's broadcast graphics: keeps the page current from the feed.
//
// Each message of the feed (ws://HOST/feed) is the whole picture of the
// moment: the lap, the car on the screen, the cars in race order, the
// banner of the event of the moment and, after the winner's crossing, the
// result. The page makes each element once and afterwards changes only
// the texts and classes that differ, so that ten messages a second leave
// nothing flickering. It connects by itself, and again whenever the feed
// goes; after a few seconds without it the graphics fade out.
(function () {
  'use strict';

  var options = new URLSearchParams(location.search);
  // ?interval: the tower shows the interval to the car ahead.
  var showInterval = options.has('interval');
  // ?rows=N: the tower shows at most N rows.
  var maxRows = parseInt(options.get('rows'), 10);
  if (!(maxRows >= 1)) maxRows = 20;

  var kReconnectMs = 1000;
  var kFadeAfterMs = 3000;
  var kBannerLabels = {
    'incident': 'Incident',
    'spin': 'Spin',
    'yellow': 'Yellow flag',
    'overtake': 'Overtake',
    'fastest-lap': 'Fastest lap',
    'pit': 'Pit stop',
    'start': 'Start',
    'finish': 'Finish'
  };

  function byId(id) { return document.getElementById(id); }

  var stage = byId('stage');
  var lap = byId('lap'), lapNow = byId('lap-now'), lapOf = byId('lap-of');
  var banner = byId('banner'), bannerKind = byId('banner-kind'),
      bannerText = byId('banner-text');
  var tower = byId('tower'), towerRows = byId('tower-rows'),
      towerMeasure = byId('tower-measure');
  var card = byId('card'), cardPosition = byId('card-position'),
      cardName = byId('card-name'), cardAhead = byId('card-ahead'),
      cardBehind = byId('card-behind');
  var result = byId('result'), resultRows = byId('result-rows');

  // The tower's row of each car, by PLID.
  var rows = new Map();
  var rowHeight = 34;
  // The result as last drawn, to redraw it only when it changed.
  var resultDrawn = '';
  var bannerDrawn = '';

  // Writes |text| into |element| only when it differs: an unchanged text
  // is never touched, so it is never laid out or painted again.
  function setText(element, text) {
    if (element.textContent !== text) element.textContent = text;
  }
  function setHidden(element, hidden) {
    if (element.hidden !== hidden) element.hidden = hidden;
  }

  // Seconds as a gap: "+1.2", "+1:02.3". A moment after a pass the car
  // passed may still be measured ahead; it is shown level, not below zero.
  function gapText(seconds) {
    if (seconds === null || seconds === undefined || !isFinite(seconds))
      return '';
    var tenths = Math.max(0, Math.round(seconds * 10));
    if (tenths < 600) return '+' + (tenths / 10).toFixed(1);
    var minutes = Math.floor(tenths / 600);
    var rest = (tenths - minutes * 600) / 10;
    return '+' + minutes + ':' + (rest < 10 ? '0' : '') + rest.toFixed(1);
  }
  // Milliseconds as a time: "0:39.081", "1:02:03.456".
  function clockText(ms) {
    if (ms === null || ms === undefined || !(ms > 0)) return '';
    var whole = Math.round(ms);
    var thousandths = whole % 1000;
    var seconds = Math.floor(whole / 1000) % 60;
    var minutes = Math.floor(whole / 60000) % 60;
    var hours = Math.floor(whole / 3600000);
    var text = (seconds < 10 ? '0' : '') + seconds + '.' +
               String(thousandths).padStart(3, '0');
    if (hours > 0)
      return hours + ':' + (minutes < 10 ? '0' : '') + minutes + ':' + text;
    return minutes + ':' + text;
  }
  // Milliseconds behind the winner: "+12.345", "+1:02.345".
  function behindText(ms) {
    if (ms === null || ms === undefined || !(ms >= 0)) return '';
    if (ms < 60000) return '+' + (ms / 1000).toFixed(3);
    return '+' + clockText(ms);
  }

  function makeRow(plid) {
    var row = document.createElement('div');
    row.className = 'row';
    row.dataset.plid = String(plid);
    var position = document.createElement('span');
    position.className = 'pos';
    var name = document.createElement('span');
    name.className = 'name';
    var mark = document.createElement('span');
    mark.className = 'mark';
    var gap = document.createElement('span');
    gap.className = 'gap';
    row.append(position, name, mark, gap);
    towerRows.appendChild(row);
    return {element: row, position: position, name: name, mark: mark,
            gap: gap, slot: -1};
  }

  // The slot of the tower each car takes: the first |maxRows|, and the car
  // on the screen in the last slot when it runs further back.
  function slotsOf(cars, shown) {
    var slots = new Map();
    var shownIndex = cars.findIndex(function (c) { return c.plid === shown; });
    var last = Math.min(cars.length, maxRows);
    for (var i = 0; i < last; ++i) slots.set(cars[i].plid, i);
    if (shownIndex >= maxRows) {
      slots.delete(cars[maxRows - 1].plid);
      slots.set(shown, maxRows - 1);
    }
    return slots;
  }

  function drawTower(cars, shown) {
    setText(towerMeasure, showInterval ? 'Interval' : 'Gap');
    var present = new Set();
    var slots = slotsOf(cars, shown);
    cars.forEach(function (car, index) {
      present.add(car.plid);
      var row = rows.get(car.plid);
      if (row === undefined) {
        row = makeRow(car.plid);
        rows.set(car.plid, row);
      }
      var slot = slots.has(car.plid) ? slots.get(car.plid) : -1;
      setHidden(row.element, slot < 0);
      if (slot >= 0 && slot !== row.slot)
        row.element.style.transform =
            'translateY(' + slot * rowHeight + 'px)';
      row.slot = slot;
      row.element.classList.toggle('alt', slot % 2 === 1);
      setText(row.position, String(car.position > 0 ? car.position : index + 1));
      setText(row.name, car.name);
      var measure = showInterval ? car.interval : car.gap;
      setText(row.gap, index === 0 ? 'Leader' : gapText(measure));
      setText(row.mark, car.retired ? 'OUT' : car.pit ? 'PIT' : '');
      row.element.classList.toggle('pit', car.pit && !car.retired);
      row.element.classList.toggle('retired', car.retired);
      row.element.classList.toggle('shown', car.plid === shown);
    });
    rows.forEach(function (row, plid) {
      if (!present.has(plid)) {
        row.element.remove();
        rows.delete(plid);
      }
    });
    var height = Math.min(cars.length, maxRows) * rowHeight + 'px';
    if (towerRows.style.height !== height) towerRows.style.height = height;
    setHidden(tower, cars.length === 0);
  }

  function drawCard(cars, shown) {
    var index = cars.findIndex(function (c) { return c.plid === shown; });
    setHidden(card, index < 0);
    if (index < 0) return;
    var car = cars[index];
    setText(cardPosition,
            'P' + (car.position > 0 ? car.position : index + 1));
    setText(cardName, car.name);
    var ahead = '';
    var behind = '';
    var next = cars[index + 1];
    if (index > 0 && car.interval !== null && car.interval !== undefined)
      ahead = 'Ahead ' + gapText(car.interval).slice(1) + ' s';
    if (next !== undefined && next.interval !== null &&
        next.interval !== undefined && !next.retired) {
      behind = (index === 0 ? 'Leads by ' : 'Behind ') +
               gapText(next.interval).slice(1) + ' s';
    }
    setText(cardAhead, car.retired ? 'Retired' : car.pit ? 'In the pit lane'
                                                         : ahead);
    setText(cardBehind, car.retired ? '' : behind);
  }

  function drawLap(now, of) {
    setHidden(lap, !(now > 0));
    if (!(now > 0)) return;
    var shown = of > 0 ? Math.min(now, of) : now;
    setText(lapNow, String(shown));
    setText(lapOf, of > 0 ? ' / ' + of : '');
  }

  function drawBanner(event) {
    setHidden(banner, event === null || event === undefined);
    if (event === null || event === undefined) {
      bannerDrawn = '';
      return;
    }
    var label = kBannerLabels[event.kind] || '';
    var text = String(event.text || '');
    // "Incident: Eli Fox and Flo Gray" under the label "Incident".
    if (label !== '' && text.startsWith(label + ': '))
      text = text.slice(label.length + 2);
    var drawn = event.kind + '\n' + text;
    if (drawn === bannerDrawn) return;
    bannerDrawn = drawn;
    banner.className = 'panel ' + event.kind;
    setText(bannerKind, label);
    setHidden(bannerKind, label === '');
    setText(bannerText, text);
    // A new event comes in as the first did.
    banner.style.animation = 'none';
    void banner.offsetWidth;
    banner.style.animation = '';
  }

  function drawResult(classification, shown) {
    setHidden(result, !Array.isArray(classification));
    if (!Array.isArray(classification)) {
      resultDrawn = '';
      return;
    }
    var drawn = JSON.stringify(classification) + '/' + shown;
    if (drawn === resultDrawn) return;
    resultDrawn = drawn;
    var winnerLaps = classification.length > 0 ? classification[0].laps : 0;
    var body = document.createDocumentFragment();
    classification.forEach(function (entry, index) {
      var tr = document.createElement('tr');
      tr.dataset.plid = String(entry.plid);
      if (entry.plid === shown) tr.className = 'shown';
      var time;
      if (index === 0) {
        time = clockText(entry.total);
      } else if (entry.laps < winnerLaps) {
        var down = winnerLaps - entry.laps;
        time = '+' + down + (down === 1 ? ' lap' : ' laps');
      } else if (entry.gap !== null && entry.gap !== undefined) {
        time = behindText(entry.gap);
      } else {
        time = clockText(entry.total);
      }
      var cells = [String(entry.position), entry.name, time,
                   clockText(entry.best)];
      ['pos', 'name', 'time', 'best'].forEach(function (kind, i) {
        var td = document.createElement('td');
        td.className = kind;
        td.textContent = cells[i];
        tr.appendChild(td);
      });
      body.appendChild(tr);
    });
    resultRows.replaceChildren(body);
  }

  function draw(message) {
    // The replay time and the mode the page shows, for whoever looks at
    // the page from outside: a test, or a style keyed to the mode
    // (body[data-mode="film"]).
    var time = String(message.replayTime);
    if (document.body.dataset.replayTime !== time)
      document.body.dataset.replayTime = time;
    var mode = String(message.mode || '');
    if (document.body.dataset.mode !== mode) document.body.dataset.mode = mode;
    var cars = Array.isArray(message.cars) ? message.cars : [];
    var shown = message.shown || 0;
    drawLap(message.lap || 0, message.laps || 0);
    drawBanner(message.banner);
    drawTower(cars, shown);
    drawCard(cars, shown);
    drawResult(message.result, shown);
  }

  // The stage is drawn at 1920x1080 and scaled to the window.
  function fit() {
    var scale = Math.min(window.innerWidth / 1920, window.innerHeight / 1080);
    stage.style.transform = scale === 1 ? '' : 'scale(' + scale + ')';
  }
  window.addEventListener('resize', fit);
  fit();

  var fadeTimer = null;
  function connected() {
    if (fadeTimer !== null) {
      clearTimeout(fadeTimer);
      fadeTimer = null;
    }
    document.body.classList.remove('offline');
  }
  function lost() {
    if (fadeTimer === null)
      fadeTimer = setTimeout(function () {
        document.body.classList.add('offline');
      }, kFadeAfterMs);
    setTimeout(connect, kReconnectMs);
  }

  function connect() {
    var feed;
    try {
      feed = new WebSocket('ws://' + location.host + '/feed');
    } catch (e) {
      lost();
      return;
    }
    feed.onmessage = function (event) {
      var message;
      try {
        message = JSON.parse(event.data);
      } catch (e) {
        return;
      }
      if (message === null || typeof message !== 'object') return;
      connected();
      draw(message);
    };
    feed.onclose = lost;
  }
  connect();
})();
