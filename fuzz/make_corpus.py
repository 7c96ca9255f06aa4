#!/usr/bin/env python3
"""Writes the fuzz targets' seed corpus: one file per message type, each a
valid packet as the simulator sends it, behind the fuzz input header (see
fuzz/fuzz_input.h). Run from anywhere; the bytes come out the same each time.
"""
import os
import struct

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
TARGETS = ["insim_link_fuzzer", "dispatch_fuzzer"]

ISP_VER, ISP_TINY, ISP_STA, ISP_CPP, ISP_MSO = 2, 3, 5, 9, 11
ISP_RST = 17
ISP_MCI, ISP_BTC, ISP_RIP = 38, 46, 48
ISP_NPL, ISP_PLP, ISP_PLL, ISP_PLA, ISP_CON = 21, 22, 23, 28, 50
ISP_LAP, ISP_PSF, ISP_FIN, ISP_RES = 24, 27, 34, 35
TINY_REPLY = 4
MSO_O = 3
# The values of src/link/insim_ids.h that the seeds use.
REPLAY_TIME_REQI = 154
PLAYER_LIST_REQI = 201
RACE_START_REQI = 203
SCAN_RESULTS_REQI = 206
SCAN_PING_REQI = 207
CONFIRM_CONFIRMED = 2
NEW_CAMERA_CLICKID = 112
CLICK_LEFT = 1
STA_REPLAY = 2
STA_PAUSED = 4
FREE_VIEW = 8
CCI_YELLOW, CCI_LAG, CCI_FIRST, CCI_LAST = 2, 32, 64, 128


def sized(body):
    """Puts the Size byte in front of |body|, which starts at Type."""
    assert (len(body) + 1) % 4 == 0 and len(body) + 1 < 256
    return bytes([len(body) + 1]) + body


def text(s, n):
    return s.encode("ascii").ljust(n, b"\0")[:n]


def version():
    return sized(struct.pack("<BBB8s6sH", ISP_VER, 1, 0, text("0.7F", 8),
                             text("S3", 6), 5))


def keep_alive():
    return sized(struct.pack("<BBB", ISP_TINY, 0, 0))


def state(flags, view_plid):
    return sized(struct.pack("<BBBfHBBBBBBBBBB6sBB", ISP_STA, 0, 0, 1.0, flags,
                             3, view_plid, 2, 1, 0, 1, 0, 5, 0, 0,
                             text("BL1", 6), 0, 0))


def camera(reqi):
    return sized(struct.pack("<BBBiiiHHHBBfHH", ISP_CPP, reqi, 0,
                             -655360, 1310720, 196608, 16384, 65000, 0, 1, 2,
                             90.0, 0, 0))


def chat(command):
    msg = command.encode("ascii") + b"\0"
    msg = msg.ljust((len(msg) + 3) // 4 * 4, b"\0")
    return sized(struct.pack("<BBBBBBB", ISP_MSO, 0, 0, 0, 0, MSO_O, 0) + msg)


def cars():
    infos = b""
    for plid, x, y in ((1, 655360, -327680), (2, -1966080, 983040)):
        infos += struct.pack("<HHBBBBiiiHHHh", 12, 1, plid, plid, 0, 0, x, y,
                             65536, 3000, 16384, 16384, 0)
    return sized(struct.pack("<BBB", ISP_MCI, 0, 2) + infos)


def car_record(plid, position, x, info):
    """One CompCar: PLID, Position, x in metres, Info; 25 m/s along +Y."""
    return struct.pack("<HHBBBBiiiHHHh", 40, 2, plid, position, info, 0,
                       x * 65536, 0, 0, 8192, 0, 0, 0)


def car_packet(records):
    return sized(struct.pack("<BBB", ISP_MCI, 0, len(records)) +
                 b"".join(records))


def car_set(cars):
    """IS_MCI packets of |cars| (PLID, Position, x in metres, Info), eight to
    a packet, the first marked CCI_FIRST and the last CCI_LAST."""
    records = []
    for i, (plid, position, x, info) in enumerate(cars):
        if i == 0:
            info |= CCI_FIRST
        if i == len(cars) - 1:
            info |= CCI_LAST
        records.append(car_record(plid, position, x, info))
    return b"".join(car_packet(records[at:at + 8])
                    for at in range(0, len(records), 8))


def new_player(plid, name, reqi=0):
    return sized(struct.pack("<BBBBBH24s8s4s16s4sBBBBiBBBB", ISP_NPL, reqi,
                             plid, 0, 0, 0, text(name, 24), b"12345678",
                             b"XRT\0", text("default", 16), b"\2\2\2\2", 0,
                             0, 1, 0, 0, 0, 3, 0, 0))


def player_event(kind, plid):
    return sized(struct.pack("<BBB", kind, 0, plid))


def pit_lane(plid, fact):
    return sized(struct.pack("<BBBBBBB", ISP_PLA, 0, plid, fact, 0, 0, 0))


def contact(plid_a, plid_b, closing):
    def car(plid):
        return struct.pack("<BBBbBBBBBBbbhh", plid, 0, 0, 0, 0, 0, 3, 20, 0,
                           0, 0, 0, 160, -320)
    return sized(struct.pack("<BBBHH", ISP_CON, 0, 0, closing, 1234) +
                 car(plid_a) + car(plid_b))


def race_start(reqi, laps):
    return sized(struct.pack("<BBBBBBB6sBBHHHHHH", ISP_RST, reqi, 0, laps, 0,
                             3, 0, text("SW1", 6), 0, 0, 0, 350, 0, 87, 175,
                             262))


def lap(plid, laps_done, lap_ms, elapsed_ms):
    return sized(struct.pack("<BBBIIHHBBBB", ISP_LAP, 0, plid, lap_ms,
                             elapsed_ms, laps_done, 0, 0, 0, 0, 0))


def stop_done(plid, stop_ms):
    return sized(struct.pack("<BBBII", ISP_PSF, 0, plid, stop_ms, 0))


def finish(plid, total_ms, best_ms, laps):
    return sized(struct.pack("<BBBIIBBBBHH", ISP_FIN, 0, plid, total_ms,
                             best_ms, 0, 0, CONFIRM_CONFIRMED, 0, laps, 0))


def result(plid, position, total_ms, reqi=0):
    return sized(struct.pack("<BBB24s24s8s4sIIBBBBHHBBH", ISP_RES, reqi, plid,
                             text("ann", 24), text("Ann", 24), b"12345678",
                             b"XRT\0", total_ms, 88000, 0, 1,
                             CONFIRM_CONFIRMED, 0, 3, 0, position - 1, 2, 0))


def ping_reply(reqi):
    return sized(struct.pack("<BBB", ISP_TINY, reqi, TINY_REPLY))


def replay(ctime):
    return sized(struct.pack("<BBBBBBBII64s", ISP_RIP, REPLAY_TIME_REQI, 0, 1, 0, 0, 0,
                             ctime, 60000, text("race", 64)))


def click(click_id, cflags):
    return sized(struct.pack("<BBBBBBB", ISP_BTC, 1, 0, click_id, 0, cflags,
                             0))


# Header byte: bit 7 asks for the version during the handshake, the low bits
# count the read entries after it. Entry 0 reads up to 256 bytes at a time.
def plain(stream):
    return bytes([0x00, 0x00]) + stream


SEEDS = {
    "is_ver": bytes([0x80, 0x00]) + version() + state(0, 1),
    "keep_alive": plain(keep_alive() + state(0, 1)),
    "is_sta": plain(state(STA_PAUSED, 1)),
    "is_cpp": plain(camera(1)),
    "is_mso": plain(chat("newcam")),
    "is_mci": plain(state(0, 2) + cars()),
    "is_rip": plain(replay(12345)),
    "is_btc": plain(click(NEW_CAMERA_CLICKID, CLICK_LEFT)),
    # A capture as the simulator answers it, read three bytes at a time.
    "capture_split": bytes([0x00, 0x03]) + replay(500) +
                     click(NEW_CAMERA_CLICKID, CLICK_LEFT) +
                     camera(1),
    # Two cameras, then the commands that reorder, mark and file the list.
    "file_commands": plain(replay(300) + camera(1) + replay(100) + camera(2) +
                           chat("sort") + chat("cut 1") + chat("save x") +
                           chat("load x") + chat("recover") + chat("list")),
    "is_npl": plain(new_player(3, "^1Ann ^7Lee", PLAYER_LIST_REQI)),
    "is_plp": plain(new_player(3, "Ann") + player_event(ISP_PLP, 3)),
    "is_pll": plain(new_player(3, "Ann") + player_event(ISP_PLL, 3)),
    "is_pla": plain(pit_lane(3, 1) + pit_lane(3, 0)),
    "is_con": plain(contact(3, 4, 45)),
    # Auto mode over a race of three: a battle, the free camera left, a
    # contact, the pit lane, a preference, a lock and its car leaving.
    "auto_race": plain(state(STA_REPLAY | FREE_VIEW, 1) + replay(1000) +
                       chat("autocams tv,heli") + chat("auto") +
                       new_player(1, "Ann", PLAYER_LIST_REQI) +
                       new_player(2, "Bob", PLAYER_LIST_REQI) +
                       new_player(3, "Cid", PLAYER_LIST_REQI) +
                       car_set([(1, 1, 600, 0), (2, 2, 300, 0),
                                (3, 3, 292, CCI_LAG)]) +
                       contact(2, 3, 40) + pit_lane(1, 2) +
                       chat("prefer cid") + chat("lock bob") +
                       player_event(ISP_PLL, 2) + replay(90000) +
                       chat("edit")),
    "is_rst": plain(race_start(RACE_START_REQI, 7)),
    # A scan over a short race: the start, a set, a contact, the pit lane,
    # a jump back and the replay's end, which ends the scan.
    "scan_race": plain(state(STA_REPLAY, 1) + replay(100) + chat("scan x") +
                       new_player(1, "Ann", PLAYER_LIST_REQI) +
                       race_start(RACE_START_REQI, 3) + race_start(0, 3) +
                       car_set([(1, 1, 600, 0), (2, 2, 300, CCI_YELLOW)]) +
                       contact(1, 2, 40) + pit_lane(2, 1) + replay(50) +
                       car_set([(1, 1, 610, 0)]) + replay(59950) +
                       chat("scan")),
    # A scan that records laps, a stop, finishes and a result, then ends and
    # takes the answers to its TINY_RES, one of them held already.
    "scan_result": plain(state(STA_REPLAY, 1) + replay(100) + chat("scan x") +
                         car_set([(1, 1, 600, 0), (2, 2, 300, 0)]) +
                         lap(1, 1, 91230, 92100) + stop_done(2, 18420) +
                         finish(1, 270000, 88000, 3) + result(1, 1, 270000) +
                         finish(2, 271000, 88500, 3) + chat("scan") +
                         result(2, 2, 271000, SCAN_RESULTS_REQI) +
                         result(1, 1, 270000, SCAN_RESULTS_REQI) +
                         ping_reply(SCAN_PING_REQI)),
    # A set opened and never ended, in one-car packets.
    "mci_never_ends": plain(chat("auto") +
                            car_packet([car_record(1, 1, 0, CCI_FIRST)]) +
                            b"".join(car_packet([car_record(p, 2, 0, 0)])
                                     for p in range(5, 40))),
}


def main():
    for target in TARGETS:
        folder = os.path.join(ROOT, "fuzz", "corpus", target)
        os.makedirs(folder, exist_ok=True)
        for name, data in SEEDS.items():
            with open(os.path.join(folder, name), "wb") as f:
                f.write(data)


if __name__ == "__main__":
    main()
