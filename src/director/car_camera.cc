// Showing a car through one of the simulator's in-game cameras, for every
// role that chooses cars: the auto director and the film.
#include "director.h"

namespace {

// Switches the simulator out of its free camera into the in-game camera
// |camera| on car |plid|.
void leaveFreeView(byte plid, byte camera) {
  CameraSetting setting;
  setting.viewPLID = plid;
  setting.inGameCam = camera;
  setting.time = 0;
  setting.flags = 0;
  IS_CPP cpp = makeCpp(kLeaveFreeViewReqI, setting);
  insim.send_packet(&cpp);
}

void sendCarCamera(byte plid, byte camera) {
  IS_SCC scc = zeroed<IS_SCC>();
  scc.Size = sizeof(IS_SCC);
  scc.Type = ISP_SCC;
  scc.ReqI = 0;
  scc.Zero = 0;
  scc.ViewPLID = plid;
  scc.InGameCam = camera;
  scc.Sp2 = 0;
  scc.Sp3 = 0;
  insim.send_packet(&scc);
}

}  // namespace

void showCar(byte plid, byte camera) {
  if (inFreeView) {
    leaveFreeView(plid, camera);
    // The state report that confirms it comes later; until then the
    // simulator is taken to be out of the free camera.
    inFreeView = false;
  }
  sendCarCamera(plid, camera);
}
