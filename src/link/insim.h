// InSim version 5 packet records: the program's own copy of the records it
// builds or reads, with the protocol's numbering of packet types and subtypes.
//
// Each record is the exact wire layout: little-endian fields, no padding, every
// field on its natural alignment. A record that the program builds is cleared
// to zero first and filled field by field; a received packet is read in place.
// Only the first Size bytes of a received packet are defined.
#ifndef SHOTWRIGHT_INSIM_H_
#define SHOTWRIGHT_INSIM_H_

#include <bit>
#include <cstddef>
#include <cstdint>

static_assert(std::endian::native == std::endian::little,
              "the packet records are the wire layout only on a little-endian "
              "host; a big-endian build would put wrong bytes on the wire");

typedef std::uint8_t byte;
typedef std::uint16_t word;

constexpr int INSIM_VERSION = 5;

// Packet types, the Type byte of every packet.
enum {
  ISP_NONE,   // 0
  ISP_ISI,    // 1
  ISP_VER,    // 2
  ISP_TINY,   // 3
  ISP_SMALL,  // 4
  ISP_STA,    // 5
  ISP_SCH,    // 6
  ISP_SFP,    // 7
  ISP_SCC,    // 8
  ISP_CPP,    // 9
  ISP_ISM,    // 10
  ISP_MSO,    // 11
  ISP_III,    // 12
  ISP_MST,    // 13
  ISP_MTC,    // 14
  ISP_MOD,    // 15
  ISP_VTN,    // 16
  ISP_RST,    // 17
  ISP_NCN,    // 18
  ISP_CNL,    // 19
  ISP_CPR,    // 20
  ISP_NPL,    // 21
  ISP_PLP,    // 22
  ISP_PLL,    // 23
  ISP_LAP,    // 24
  ISP_SPX,    // 25
  ISP_PIT,    // 26
  ISP_PSF,    // 27
  ISP_PLA,    // 28
  ISP_CCH,    // 29
  ISP_PEN,    // 30
  ISP_TOC,    // 31
  ISP_FLG,    // 32
  ISP_PFL,    // 33
  ISP_FIN,    // 34
  ISP_RES,    // 35
  ISP_REO,    // 36
  ISP_NLP,    // 37
  ISP_MCI,    // 38
  ISP_MSX,    // 39
  ISP_MSL,    // 40
  ISP_CRS,    // 41
  ISP_BFN,    // 42
  ISP_AXI,    // 43
  ISP_AXO,    // 44
  ISP_BTN,    // 45
  ISP_BTC,    // 46
  ISP_BTT,    // 47
  ISP_RIP,    // 48
  ISP_SSH,    // 49
  ISP_CON,    // 50
  ISP_OBH,    // 51
  ISP_HLV,    // 52
  ISP_PLC,    // 53
  ISP_AXM,    // 54
  ISP_ACR,    // 55
};

// IS_TINY subtypes.
enum {
  TINY_NONE,   // 0: keep-alive, answered inside the connection
  TINY_VER,    // 1
  TINY_CLOSE,  // 2: ends the link
  TINY_PING,   // 3
  TINY_REPLY,  // 4
  TINY_VTC,    // 5
  TINY_SCP,    // 6: asks for the current camera position (IS_CPP)
  TINY_SST,    // 7
  TINY_GTH,    // 8
  TINY_MPE,    // 9
  TINY_ISM,    // 10
  TINY_REN,    // 11: the race ended (sent by the simulator)
  TINY_CLR,    // 12
  TINY_NCN,    // 13
  TINY_NPL,    // 14: asks for an IS_NPL for every player in the race
  TINY_RES,    // 15: asks for an IS_RES for every result so far
  TINY_NLP,    // 16
  TINY_MCI,    // 17: asks for one set of car reports (IS_MCI)
  TINY_REO,    // 18
  TINY_RST,    // 19: asks for the race start record (IS_RST)
  TINY_AXI,    // 20
  TINY_AXC,    // 21
  TINY_RIP,    // 22: asks for replay information (IS_RIP)
};

// IS_MSO UserType values.
enum {
  MSO_SYSTEM,  // 0: system message
  MSO_USER,    // 1: normal chat
  MSO_PREFIX,  // 2: chat that begins with the IS_ISI prefix character
  MSO_O,       // 3: text typed after /o
  MSO_NUM,     // 4: number of kinds
};

// IS_BFN SubT values.
enum {
  BFN_DEL_BTN,     // 0: delete the button named by ClickID
  BFN_CLEAR,       // 1: clear all of this program's buttons
  BFN_USER_CLEAR,  // 2
  BFN_REQUEST,     // 3
};

// IS_SMALL subtypes.
enum {
  SMALL_NONE,  // 0
  SMALL_SSP,   // 1
  SMALL_SSG,   // 2
  SMALL_VTA,   // 3
  SMALL_TMS,   // 4
  SMALL_STP,   // 5
  SMALL_RTP,   // 6
  SMALL_NLI,   // 7: sets the car-report interval (UVal ms, 0 = none)
};

// World positions are in these units per metre, and car speeds in these
// units per metre a second.
constexpr double kUnitsPerMetre = 65536.0;
constexpr double kSpeedUnitsPerMps = 327.68;

// A world position in 1/65536 m.
struct Vec {
  std::int32_t x;
  std::int32_t y;
  std::int32_t z;
};

// InSim init, sent once to open the link.
struct IS_ISI {
  byte Size;       // 44
  byte Type;       // ISP_ISI
  byte ReqI;       // non-zero asks for an IS_VER answer
  byte Zero;       // 0
  word UDPPort;    // local UDP port for replies; 0 = everything over TCP
  word Flags;      // option bits of the link
  byte Sp0;        // spare
  byte Prefix;     // host-message prefix character
  word Interval;   // reporting interval
  char Admin[16];  // admin password, empty when there is none
  char IName[16];  // short name of this program, zero-terminated
};

// Version, the answer to an IS_ISI with a non-zero ReqI.
struct IS_VER {
  byte Size;        // 20
  byte Type;        // ISP_VER
  byte ReqI;        // ReqI of the IS_ISI
  byte Zero;        //
  char Version[8];  // simulator version, text
  char Product[6];  // product text
  word InSimVer;    // InSim version the simulator speaks
};

// General four-byte packet.
struct IS_TINY {
  byte Size;  // 4
  byte Type;  // ISP_TINY
  byte ReqI;  // 0, or the identifier its reply will carry
  byte SubT;  // one of the TINY_ values
};

// State report.
struct IS_STA {
  byte Size;          // 28
  byte Type;          // ISP_STA
  byte ReqI;          //
  byte Zero;          //
  float ReplaySpeed;  // replay speed factor
  word Flags;         // state bits; 4 = paused
  byte InGameCam;     // current in-game camera
  byte ViewPLID;      // player identifier of the car being viewed
  byte NumP;          // number of players in the race
  byte NumConns;      // number of connections
  byte NumFinished;   // number of players finished
  byte RaceInProg;    // race-in-progress state
  byte QualMins;      // qualifying minutes
  byte RaceLaps;      // race laps
  byte Spare2;        //
  byte Spare3;        //
  char Track[6];      // short track name
  byte Weather;       //
  byte Wind;          //
};

// Message out: chat and system messages.
struct IS_MSO {
  byte Size;       // at most 136
  byte Type;       // ISP_MSO
  byte ReqI;       //
  byte Zero;       //
  byte UCID;       // connection of the sender
  byte PLID;       // player of the sender
  byte UserType;   // one of the MSO_ values
  byte TextStart;  // first character after the sender's name
  char Msg[128];   // text, zero-terminated
};

// Message to the local screen.
struct IS_MSL {
  byte Size;      // 132
  byte Type;      // ISP_MSL
  byte ReqI;      // 0
  byte Sound;     // sound to play with the message
  char Msg[128];  // text, zero-terminated
};

// Message to a connection. Sent cut after its text; send_packet sets Size.
struct IS_MTC {
  byte Size;       // set by send_packet from the length of Text
  byte Type;       // ISP_MTC
  byte ReqI;       // 0
  byte Sound;      // sound to play with the message
  byte UCID;       // connection to send to
  byte PLID;       // player to send to
  byte Sp2;        //
  byte Sp3;        //
  char Text[128];  // text, zero-terminated
};

// One car of an IS_MCI.
struct CompCar {
  word Node;            // current node of the track's path
  word Lap;             // current lap
  byte PLID;            // player identifier of the car
  byte Position;        // race position
  byte Info;            // condition bits
  byte Sp3;             //
  std::int32_t X;       // world X, 1/65536 m
  std::int32_t Y;       // world Y, 1/65536 m
  std::int32_t Z;       // altitude, 1/65536 m
  word Speed;           // 327.68 units per m/s
  word Direction;       // direction of motion, 65536 to a turn
  word Heading;         // direction the car faces, 65536 to a turn
  std::int16_t AngVel;  // angular velocity
};

// Multi-car information: positions of up to eight cars. The packet may end
// after the NumC-th car.
struct IS_MCI {
  byte Size;        // at most 228
  byte Type;        // ISP_MCI
  byte ReqI;        //
  byte NumC;        // number of valid entries in Info
  CompCar Info[8];  // only the first NumC are meaningful
};

// Camera position: the simulator's answer to TINY_SCP, and the packet that
// moves its camera.
struct IS_CPP {
  byte Size;       // 32
  byte Type;       // ISP_CPP
  byte ReqI;       // in a reply, the ReqI of the TINY_SCP
  byte Zero;       //
  Vec Pos;         // camera position, 1/65536 m
  word H;          // heading, 65536 to a turn
  word P;          // pitch
  word R;          // roll
  byte ViewPLID;   // player identifier of the car viewed
  byte InGameCam;  // in-game camera kind
  float FOV;       // field of view, degrees
  word Time;       // transition time in ms
  word Flags;      // camera state bits
};

// Replay information, and the seek request.
struct IS_RIP {
  byte Size;            // 80
  byte Type;            // ISP_RIP
  byte ReqI;            //
  byte Error;           // result code in a reply; 0 in a request
  byte MPR;             // kind of replay
  byte Paused;          // paused state
  byte Options;         // option bits
  byte Sp3;             //
  std::uint32_t CTime;  // replay time in hundredths of a second
  std::uint32_t TTime;  // total replay length in a reply; 0 in a request
  char RName[64];       // replay name; empty in requests
};

// Button function.
struct IS_BFN {
  byte Size;     // 8
  byte Type;     // ISP_BFN
  byte ReqI;     // 0
  byte SubT;     // one of the BFN_ values
  byte UCID;     // 0 = local screen
  byte ClickID;  // the button meant by BFN_DEL_BTN
  byte Inst;     // 0
  byte Sp3;      //
};

// Button. Sent cut after its text; send_packet sets Size.
struct IS_BTN {
  byte Size;       // set by send_packet from the length of Text
  byte Type;       // ISP_BTN
  byte ReqI;       // non-zero
  byte UCID;       // 0 = local screen
  byte ClickID;    // identifier reported back in IS_BTC
  byte Inst;       // 0
  byte BStyle;     // style bits
  byte TypeIn;     // 0 = no text entry
  byte L;          // left edge
  byte T;          // top edge
  byte W;          // width
  byte H;          // height
  char Text[240];  // text, at most 239 characters
};

// Button click.
struct IS_BTC {
  byte Size;     // 8
  byte Type;     // ISP_BTC
  byte ReqI;     //
  byte UCID;     // connection that clicked
  byte ClickID;  // ClickID of the clicked button
  byte Inst;     //
  byte CFlags;   // 1 left, 2 right, 4 Ctrl held
  byte Sp3;      //
};

// General eight-byte packet.
struct IS_SMALL {
  byte Size;           // 8
  byte Type;           // ISP_SMALL
  byte ReqI;           // 0 unless a reply is asked for
  byte SubT;           // one of the SMALL_ values
  std::uint32_t UVal;  // the value
};

// Set car camera: shows car ViewPLID through in-game camera InGameCam.
struct IS_SCC {
  byte Size;       // 8
  byte Type;       // ISP_SCC
  byte ReqI;       // 0
  byte Zero;       //
  byte ViewPLID;   // the car to show; 255 leaves it
  byte InGameCam;  // the in-game camera kind; 255 leaves it
  byte Sp2;        //
  byte Sp3;        //
};

// New player: a player joins the race, or an existing one leaves the pits.
struct IS_NPL {
  byte Size;           // 76
  byte Type;           // ISP_NPL
  byte ReqI;           // the TINY_NPL's, or 0
  byte PLID;           // the player's id while in the race
  byte UCID;           // the connection's id
  byte PType;          // bits: 1 female, 2 AI, 4 remote
  word Flags;          // player flags; 256 in the pits
  char PName[24];      // name, zero-terminated, may hold colour codes
  char Plate[8];       // number plate, not zero-terminated
  char CName[4];       // car name
  char SName[16];      // skin name
  byte Tyres[4];       // tyre compounds
  byte H_Mass;         //
  byte H_TRes;         //
  byte Model;          //
  byte Pass;           //
  std::int32_t Spare;  //
  byte SetF;           //
  byte NumP;           // players in the race
  byte Sp2;            //
  byte Sp3;            //
};

// Player to the garage (IS_PLP) or out of the race (IS_PLL): the header alone.
struct IS_PLP {
  byte Size;  // 4
  byte Type;  // ISP_PLP
  byte ReqI;  // 0
  byte PLID;  // the player
};
struct IS_PLL {
  byte Size;  // 4
  byte Type;  // ISP_PLL
  byte ReqI;  // 0
  byte PLID;  // the player
};

// Pit lane: a car enters or leaves it.
struct IS_PLA {
  byte Size;  // 8
  byte Type;  // ISP_PLA
  byte ReqI;  // 0
  byte PLID;  // the player
  byte Fact;  // 0 left the pit lane, 1..4 entered it (and why)
  byte Sp1;   //
  byte Sp2;   //
  byte Sp3;   //
};

// Race start.
struct IS_RST {
  byte Size;      // 28
  byte Type;      // ISP_RST
  byte ReqI;      // the TINY_RST's, or 0
  byte Zero;      //
  byte RaceLaps;  //
  byte QualMins;  //
  byte NumP;      // players in the race
  byte Timing;    //
  char Track[6];  // short track name
  byte Weather;   //
  byte Wind;      //
  word Flags;     // race flags
  word NumNodes;  // nodes of the track's path
  word Finish;    // node of the finish line
  word Split1;    // nodes of the splits
  word Split2;    //
  word Split3;    //
};

// One car of an IS_CON.
struct CarContact {
  byte PLID;       // the player
  byte Info;       // condition bits, as in CompCar
  byte Sp2;        //
  char Steer;      // degrees
  byte ThrBrk;     // throttle and brake
  byte CluHan;     // clutch and handbrake
  byte GearSp;     // gear
  byte Speed;      // m/s
  byte Direction;  // direction of motion, 256 to a turn
  byte Heading;    // direction faced, 256 to a turn
  char AccelF;     // m/s^2
  char AccelR;     // m/s^2
  std::int16_t X;  // 1/16 m
  std::int16_t Y;  // 1/16 m
};

// Contact between two cars, A and B sorted by PLID.
struct IS_CON {
  byte Size;     // 40
  byte Type;     // ISP_CON
  byte ReqI;     // 0
  byte Zero;     //
  word SpClose;  // low 12 bits: closing speed, 10 to 1 m/s
  word Time;     // hundredths, wraps
  CarContact A;  //
  CarContact B;  //
};

// Lap time: a car completes a lap.
struct IS_LAP {
  byte Size;            // 20
  byte Type;            // ISP_LAP
  byte ReqI;            // 0
  byte PLID;            // the player
  std::uint32_t LTime;  // the lap's time, ms
  std::uint32_t ETime;  // time since the start, ms
  word LapsDone;        // laps completed
  word Flags;           // the player's flags
  byte Sp0;             //
  byte Penalty;         // the penalty the player has
  byte NumStops;        // pit stops made
  byte Sp3;             //
};

// Split time: a car passes one of the lap's splits.
struct IS_SPX {
  byte Size;            // 16
  byte Type;            // ISP_SPX
  byte ReqI;            // 0
  byte PLID;            // the player
  std::uint32_t STime;  // time since the lap began, ms
  std::uint32_t ETime;  // time since the start, ms
  byte Split;           // which split, 1 to 3
  byte Penalty;         // the penalty the player has
  byte NumStops;        // pit stops made
  byte Sp3;             //
};

// Pit stop: a car stops in its pit box.
struct IS_PIT {
  byte Size;            // 24
  byte Type;            // ISP_PIT
  byte ReqI;            // 0
  byte PLID;            // the player
  word LapsDone;        // laps completed
  word Flags;           // the player's flags
  byte Sp0;             //
  byte Penalty;         // the penalty the player has
  byte NumStops;        // pit stops made
  byte Sp3;             //
  byte Tyres[4];        // tyre compounds fitted
  std::uint32_t Work;   // the work done, bits
  std::uint32_t Spare;  //
};

// Pit stop finished: the car leaves its pit box.
struct IS_PSF {
  byte Size;            // 12
  byte Type;            // ISP_PSF
  byte ReqI;            // 0
  byte PLID;            // the player
  std::uint32_t STime;  // the time it stood, ms
  std::uint32_t Spare;  //
};

// Finish: a car crosses the line at the end of its race. Not yet the
// confirmed result (IS_RES).
struct IS_FIN {
  byte Size;            // 20
  byte Type;            // ISP_FIN
  byte ReqI;            // 0
  byte PLID;            // the player
  std::uint32_t TTime;  // race time, ms
  std::uint32_t BTime;  // best lap, ms
  byte SpA;             //
  byte NumStops;        // pit stops made
  byte Confirm;         // confirmation bits (kConfirm... in insim_ids.h)
  byte SpB;             //
  word LapsDone;        // laps completed
  word Flags;           // the player's flags
};

// Result: a confirmed result, as it comes, or one of a TINY_RES's answers.
struct IS_RES {
  byte Size;            // 84
  byte Type;            // ISP_RES
  byte ReqI;            // the TINY_RES's, or 0
  byte PLID;            // the player
  char UName[24];       // the user's account name
  char PName[24];       // the player's name, as in IS_NPL
  char Plate[8];        // number plate, not zero-terminated
  char CName[4];        // car name
  std::uint32_t TTime;  // race time, ms
  std::uint32_t BTime;  // best lap, ms
  byte SpA;             //
  byte NumStops;        // pit stops made
  byte Confirm;         // confirmation bits (kConfirm... in insim_ids.h)
  byte SpB;             //
  word LapsDone;        // laps completed
  word Flags;           // the player's flags
  byte ResultNum;       // its place in the result, 0 for the winner
  byte NumRes;          // results so far
  word PSeconds;        // penalty seconds
};

// The build refuses a numbering that drifts from the protocol's: an
// enumerator added or lost above shifts the ones after it.
static_assert(ISP_TINY == 3 && ISP_STA == 5 && ISP_CPP == 9 && ISP_MSO == 11 &&
              ISP_MTC == 14 && ISP_MCI == 38 && ISP_MSL == 40 &&
              ISP_BFN == 42 && ISP_BTN == 45 && ISP_BTC == 46 &&
              ISP_RIP == 48 && ISP_ACR == 55);
static_assert(TINY_CLOSE == 2 && TINY_SCP == 6 && TINY_SST == 7 &&
              TINY_RIP == 22);
static_assert(MSO_O == 3 && MSO_NUM == 4);
static_assert(BFN_CLEAR == 1 && BFN_REQUEST == 3);
static_assert(SMALL_NLI == 7 && TINY_NPL == 14 && TINY_MCI == 17 &&
              TINY_RST == 19);
static_assert(ISP_SMALL == 4 && ISP_SCC == 8 && ISP_RST == 17 &&
              ISP_NPL == 21 && ISP_PLP == 22 && ISP_PLL == 23 &&
              ISP_PLA == 28 && ISP_CON == 50);
static_assert(ISP_LAP == 24 && ISP_SPX == 25 && ISP_PIT == 26 &&
              ISP_PSF == 27 && ISP_FIN == 34 && ISP_RES == 35 &&
              TINY_RES == 15);

// The build refuses any record whose layout drifts from the wire layout.
static_assert(sizeof(Vec) == 12);
static_assert(sizeof(IS_ISI) == 44);
static_assert(offsetof(IS_ISI, UDPPort) == 4 && offsetof(IS_ISI, Flags) == 6 &&
              offsetof(IS_ISI, Sp0) == 8 && offsetof(IS_ISI, Prefix) == 9 &&
              offsetof(IS_ISI, Interval) == 10 &&
              offsetof(IS_ISI, Admin) == 12 && offsetof(IS_ISI, IName) == 28);
static_assert(sizeof(IS_VER) == 20);
static_assert(offsetof(IS_VER, Version) == 4 &&
              offsetof(IS_VER, Product) == 12 &&
              offsetof(IS_VER, InSimVer) == 18);
static_assert(sizeof(IS_TINY) == 4);
static_assert(offsetof(IS_TINY, SubT) == 3);
static_assert(sizeof(IS_STA) == 28);
static_assert(offsetof(IS_STA, ReplaySpeed) == 4 &&
              offsetof(IS_STA, Flags) == 8 &&
              offsetof(IS_STA, InGameCam) == 10 &&
              offsetof(IS_STA, ViewPLID) == 11 &&
              offsetof(IS_STA, NumP) == 12 &&
              offsetof(IS_STA, RaceLaps) == 17 &&
              offsetof(IS_STA, Track) == 20 &&
              offsetof(IS_STA, Weather) == 26 && offsetof(IS_STA, Wind) == 27);
static_assert(sizeof(IS_MSO) == 136);
static_assert(offsetof(IS_MSO, UCID) == 4 && offsetof(IS_MSO, UserType) == 6 &&
              offsetof(IS_MSO, TextStart) == 7 && offsetof(IS_MSO, Msg) == 8);
static_assert(sizeof(IS_MSL) == 132);
static_assert(offsetof(IS_MSL, Sound) == 3 && offsetof(IS_MSL, Msg) == 4);
static_assert(sizeof(IS_MTC) == 136);
static_assert(offsetof(IS_MTC, UCID) == 4 && offsetof(IS_MTC, PLID) == 5 &&
              offsetof(IS_MTC, Text) == 8);
static_assert(sizeof(CompCar) == 28);
static_assert(offsetof(CompCar, PLID) == 4 && offsetof(CompCar, X) == 8 &&
              offsetof(CompCar, Y) == 12 && offsetof(CompCar, Z) == 16 &&
              offsetof(CompCar, Speed) == 20 &&
              offsetof(CompCar, Heading) == 24 &&
              offsetof(CompCar, AngVel) == 26);
static_assert(sizeof(IS_MCI) == 228);
static_assert(offsetof(IS_MCI, NumC) == 3 && offsetof(IS_MCI, Info) == 4);
static_assert(sizeof(IS_CPP) == 32);
static_assert(offsetof(IS_CPP, Pos) == 4 && offsetof(IS_CPP, H) == 16 &&
              offsetof(IS_CPP, P) == 18 && offsetof(IS_CPP, R) == 20 &&
              offsetof(IS_CPP, ViewPLID) == 22 &&
              offsetof(IS_CPP, InGameCam) == 23 &&
              offsetof(IS_CPP, FOV) == 24 && offsetof(IS_CPP, Time) == 28 &&
              offsetof(IS_CPP, Flags) == 30);
static_assert(sizeof(IS_RIP) == 80);
static_assert(offsetof(IS_RIP, Error) == 3 && offsetof(IS_RIP, MPR) == 4 &&
              offsetof(IS_RIP, Paused) == 5 && offsetof(IS_RIP, Options) == 6 &&
              offsetof(IS_RIP, CTime) == 8 && offsetof(IS_RIP, TTime) == 12 &&
              offsetof(IS_RIP, RName) == 16);
static_assert(sizeof(IS_BFN) == 8);
static_assert(offsetof(IS_BFN, SubT) == 3 && offsetof(IS_BFN, UCID) == 4 &&
              offsetof(IS_BFN, ClickID) == 5 && offsetof(IS_BFN, Inst) == 6);
static_assert(sizeof(IS_BTN) == 252);
static_assert(offsetof(IS_BTN, ClickID) == 4 && offsetof(IS_BTN, BStyle) == 6 &&
              offsetof(IS_BTN, L) == 8 && offsetof(IS_BTN, T) == 9 &&
              offsetof(IS_BTN, W) == 10 && offsetof(IS_BTN, H) == 11 &&
              offsetof(IS_BTN, Text) == 12);
static_assert(sizeof(IS_BTC) == 8);
static_assert(offsetof(IS_BTC, ClickID) == 4 && offsetof(IS_BTC, CFlags) == 6);

static_assert(sizeof(IS_SMALL) == 8);
static_assert(offsetof(IS_SMALL, SubT) == 3 && offsetof(IS_SMALL, UVal) == 4);
static_assert(sizeof(IS_SCC) == 8);
static_assert(offsetof(IS_SCC, ViewPLID) == 4 &&
              offsetof(IS_SCC, InGameCam) == 5);
static_assert(sizeof(IS_NPL) == 76);
static_assert(offsetof(IS_NPL, PLID) == 3 && offsetof(IS_NPL, Flags) == 6 &&
              offsetof(IS_NPL, PName) == 8 && offsetof(IS_NPL, Plate) == 32 &&
              offsetof(IS_NPL, CName) == 40 && offsetof(IS_NPL, SName) == 44 &&
              offsetof(IS_NPL, Tyres) == 60 && offsetof(IS_NPL, H_Mass) == 64 &&
              offsetof(IS_NPL, Spare) == 68 && offsetof(IS_NPL, SetF) == 72 &&
              offsetof(IS_NPL, NumP) == 73);
static_assert(sizeof(IS_PLP) == 4 && sizeof(IS_PLL) == 4);
static_assert(sizeof(IS_PLA) == 8);
static_assert(offsetof(IS_PLA, PLID) == 3 && offsetof(IS_PLA, Fact) == 4);
static_assert(sizeof(IS_RST) == 28);
static_assert(offsetof(IS_RST, RaceLaps) == 4 && offsetof(IS_RST, NumP) == 6 &&
              offsetof(IS_RST, Track) == 8 && offsetof(IS_RST, Weather) == 14 &&
              offsetof(IS_RST, Flags) == 16 &&
              offsetof(IS_RST, NumNodes) == 18 &&
              offsetof(IS_RST, Finish) == 20 && offsetof(IS_RST, Split3) == 26);
static_assert(sizeof(CarContact) == 16);
static_assert(offsetof(CarContact, Speed) == 7 &&
              offsetof(CarContact, Heading) == 9 &&
              offsetof(CarContact, X) == 12 && offsetof(CarContact, Y) == 14);
static_assert(sizeof(IS_CON) == 40);
static_assert(offsetof(IS_CON, SpClose) == 4 && offsetof(IS_CON, Time) == 6 &&
              offsetof(IS_CON, A) == 8 && offsetof(IS_CON, B) == 24);

static_assert(sizeof(IS_LAP) == 20);
static_assert(offsetof(IS_LAP, PLID) == 3 && offsetof(IS_LAP, LTime) == 4 &&
              offsetof(IS_LAP, ETime) == 8 &&
              offsetof(IS_LAP, LapsDone) == 12 &&
              offsetof(IS_LAP, Flags) == 14 && offsetof(IS_LAP, Sp0) == 16 &&
              offsetof(IS_LAP, Penalty) == 17 &&
              offsetof(IS_LAP, NumStops) == 18 && offsetof(IS_LAP, Sp3) == 19);
static_assert(sizeof(IS_SPX) == 16);
static_assert(offsetof(IS_SPX, PLID) == 3 && offsetof(IS_SPX, STime) == 4 &&
              offsetof(IS_SPX, ETime) == 8 && offsetof(IS_SPX, Split) == 12 &&
              offsetof(IS_SPX, Penalty) == 13 &&
              offsetof(IS_SPX, NumStops) == 14 && offsetof(IS_SPX, Sp3) == 15);
static_assert(sizeof(IS_PIT) == 24);
static_assert(offsetof(IS_PIT, PLID) == 3 && offsetof(IS_PIT, LapsDone) == 4 &&
              offsetof(IS_PIT, Flags) == 6 && offsetof(IS_PIT, Sp0) == 8 &&
              offsetof(IS_PIT, Penalty) == 9 &&
              offsetof(IS_PIT, NumStops) == 10 &&
              offsetof(IS_PIT, Tyres) == 12 && offsetof(IS_PIT, Work) == 16 &&
              offsetof(IS_PIT, Spare) == 20);
static_assert(sizeof(IS_PSF) == 12);
static_assert(offsetof(IS_PSF, PLID) == 3 && offsetof(IS_PSF, STime) == 4 &&
              offsetof(IS_PSF, Spare) == 8);
static_assert(sizeof(IS_FIN) == 20);
static_assert(offsetof(IS_FIN, PLID) == 3 && offsetof(IS_FIN, TTime) == 4 &&
              offsetof(IS_FIN, BTime) == 8 && offsetof(IS_FIN, SpA) == 12 &&
              offsetof(IS_FIN, NumStops) == 13 &&
              offsetof(IS_FIN, Confirm) == 14 && offsetof(IS_FIN, SpB) == 15 &&
              offsetof(IS_FIN, LapsDone) == 16 &&
              offsetof(IS_FIN, Flags) == 18);
static_assert(sizeof(IS_RES) == 84);
static_assert(offsetof(IS_RES, PLID) == 3 && offsetof(IS_RES, UName) == 4 &&
              offsetof(IS_RES, PName) == 28 && offsetof(IS_RES, Plate) == 52 &&
              offsetof(IS_RES, CName) == 60 && offsetof(IS_RES, TTime) == 64 &&
              offsetof(IS_RES, BTime) == 68 && offsetof(IS_RES, SpA) == 72 &&
              offsetof(IS_RES, NumStops) == 73 &&
              offsetof(IS_RES, Confirm) == 74 && offsetof(IS_RES, SpB) == 75 &&
              offsetof(IS_RES, LapsDone) == 76 &&
              offsetof(IS_RES, Flags) == 78 &&
              offsetof(IS_RES, ResultNum) == 80 &&
              offsetof(IS_RES, NumRes) == 81 &&
              offsetof(IS_RES, PSeconds) == 82);

#endif  // SHOTWRIGHT_INSIM_H_
