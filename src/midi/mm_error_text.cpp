// SPDX-License-Identifier: GPL-3.0-or-later
#include "midi/midi_out.h"

namespace quellwyn::midi {

// Maps a result code to the fixed Chinese sentence for the user, keeping no state between calls.
std::string MmErrorText(std::uint32_t code) {
  switch (code) {
    case MMSYSERR_NOERROR:
      return "没有错误。";
    case MMSYSERR_ERROR:
      return "发生未指定的错误。";
    case MMSYSERR_BADDEVICEID:
      return "设备 ID 超出范围。";
    case MMSYSERR_ALLOCATED:
      return "指定的设备已被分配。";
    case MMSYSERR_INVALHANDLE:
      return "指定的设备句柄无效。";
    case MMSYSERR_NODRIVER:
      return "系统中未安装驱动程序。";
    case MMSYSERR_NOMEM:
      return "系统内存不足或已满。";
    // The parameter is a plain integer, so values without an enumerator, such as 3, land here.
    default:
      return "未知的多媒体错误。";
  }
}

}  // namespace quellwyn::midi
