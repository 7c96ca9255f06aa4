/*
 * Connects to LFS on this machine and pumps packets until next_packet() returns a negative value;
 * both ways out return nonzero.
 */
#include <iostream>

#include "insim_link.h"

int main() {
  InsimLink insim;
  IS_VER verPack;
  if (insim.init("127.0.0.1", 29999, "Shotwright!", "", &verPack, '!', 100, 0,
                 0) < 0) {
    std::cout << "Error connecting to LFS!" << std::endl;
    return -555;
  }
  for (;;) {
    int rc = insim.next_packet();
    if (rc < 0) {
      std::cout << "insim.next_packet() failed:" << rc << std::endl;
      return -666;
    }
  }
}
