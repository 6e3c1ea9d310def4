#pragma once
// Everything a host needs to use the controller: `MOLKEKYC`, its three delegate interfaces, the
// detection modes, the card kinds with the accepted card, and the errors a recording can end with.

#include <molk_zuzo/controller/detect_type.h>
#include <molk_zuzo/controller/face_error.h>
#include <molk_zuzo/controller/id_card_result.h>
#include <molk_zuzo/controller/id_card_type.h>
#include <molk_zuzo/controller/molkekyc.h>
#include <molk_zuzo/controller/molkekyc_camera_delegate.h>
#include <molk_zuzo/controller/molkekyc_face_detector_delegate.h>
#include <molk_zuzo/controller/molkekyc_id_card_detector_delegate.h>
#include <molk_zuzo/controller/recording_error.h>
