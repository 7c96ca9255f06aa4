// A placeholder: the tower's names and the banner, from the feed.
"use strict";
function connect() {
  const feed = new WebSocket("ws://" + location.host + "/feed");
  feed.onmessage = (event) => {
    const message = JSON.parse(event.data);
    const tower = document.getElementById("tower");
    tower.replaceChildren(...message.cars.map((car) => {
      const row = document.createElement("li");
      row.textContent = car.name;
      return row;
    }));
    document.getElementById("banner").textContent =
        message.banner ? message.banner.text : "";
  };
  feed.onclose = () => setTimeout(connect, 1000);
}
connect();
