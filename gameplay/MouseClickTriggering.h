// MouseClickTriggering: the web. Lives on the aiming volume - a capsule trigger (radius = the
// autoTarget stat) that the press handler moves onto the pressed point. What the volume then
// overlaps becomes a candidate; the next frame step picks the target (a fly near the centre first,
// else the nearest anchor), shoots line 1 at it, pins the spider to an anchor with a fixed joint,
// drives the powered swing while draining energy, pulls caught flies in, and lets go when the
// anchor leaves the volume (a press parks the volume at height 100).
//
//   auto* web = MouseClickTriggering::GetInstance();
//   float z = web->GetNode().WorldPosition().z;      // presses are taken on the plane z = this
//   web->PressAt(pointOnThatPlane);                  // aims and shoots, or lets go of what it holds
//
// Anchors are colliders tagged "WebConnectionPoint" that are part of a rigid body (the spider is
// pinned to that body, which must be able to turn about its support); flies are pooled colliders
// tagged "Fly" with the glow "b_base/b_body" Halo. Line 2 is the Catchy spider's second catch.
// The physics callbacks collect and ride; the frame step (while playMode is set) decides.
#pragma once

#include <glm/glm.hpp>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Handle.h"
#include "engine/core/TypeRegistry.h"
#include "engine/physics/CapsuleCollider.h"
#include "engine/physics/Collider.h"

namespace Wispmarsh {

class FlySpawnerRoutine;
class Spider;

class MouseClickTriggering : public Engine::Behaviour<MouseClickTriggering> {
public:
    static constexpr float kParkHeight = 100.0f;
    // A powered swing lasts this many seconds per unit of web length.
    static constexpr float kSwingSecondsPerLength = 0.1f;
    static constexpr float kFlyPullSpeed = 80.0f;
    // The Catchy spider's second catch takes flies closer than this to the spider.
    static constexpr float kExtraCatchReach = 15.0f;

    // Settings.
    Engine::Handle<FlySpawnerRoutine> flySpawnerRoutine;  // its pool lists the flies out

    // State, as the spider's animations and the run controller read it.
    std::vector<Engine::Handle<Engine::Collider>> colliderList;
    Engine::Handle<Engine::Collider> webConnectionCollider;
    Engine::Handle<Engine::Collider> flyCollider;
    Engine::Handle<Engine::Collider> flyCollider2;
    bool shootWeb = false;
    bool scoopFly = false;
    float webCurrentLength = 0;
    glm::vec3 webEndPoint{0.0f};
    bool scoopFly2 = false;
    bool shootWeb2 = false;
    glm::vec3 web2EndPoint{0.0f};
    bool connectToWebConnectionPoint = false;
    int boostSound = 0;  // the boost sound still to play in this swing; 0 = played
    int ropeSound = 0;   // the rope sound playing; 0 = none
    float swingForceTimer = 0;

    static MouseClickTriggering* GetInstance() { return _instance; }

    bool WebConnected() const { return _webConnected; }
    bool SpiderIsSwinging() const { return swingForceTimer > 0; }
    bool SpiderIsFalling() const { return !_webConnected; }
    bool ShootingWeb() const { return shootWeb || shootWeb2; }
    bool ScoopingFly() const { return scoopFly || scoopFly2; }
    Engine::Collider* GetWebConnectionCollider() const { return webConnectionCollider.Get(); }

    // A press on the aiming plane: lets go when an anchor is held or a fly is being pulled in;
    // otherwise moves the volume onto the point (candidates gather on the next physics step) and
    // shoots line 1 at it. True when it aimed.
    bool PressAt(const glm::vec3& point);
    void ShootWeb(const glm::vec3& toPoint);
    void ShootWeb2(const glm::vec3& toPoint);
    // Drops the anchor, both flies and both shots.
    void RemoveObjects();
    void ResetMouseClickColliderPosition();
    // Moves the volume to height 100, keeping x and z: whatever it held leaves it.
    void ParkVolume();
    void EatFly(Engine::Collider& fly);
    void DestroyRope(Engine::Collider& other);

    // The aiming volume (a capsule trigger on this node; made when the content has none).
    Engine::CapsuleCollider& Volume();
    float Radius() { return Volume().radius; }
    void SetRadius(float radius) { Volume().radius = radius; }

    void Awake() override;
    void OnDestroy() override;
    void Update() override;
    void OnTriggerEnter(Engine::Collider& other) override;
    void OnTriggerStay(Engine::Collider& other) override;
    void OnTriggerExit(Engine::Collider& other) override;

    static void Describe(Engine::TypeBuilder<MouseClickTriggering>& t);

private:
    void CheckColliders(Spider& spider);
    void ExpandRope(Spider& spider, float dt);
    void ExpandRope2(Spider& spider, float dt);
    void ConnectToWebConnectionPoint(Spider& spider);
    void ScoopFly(Spider& spider, float dt);
    void ScoopFly2(Spider& spider, float dt);
    void UpdateWebEndPosition(Spider& spider);
    void UpdateWeb2EndPosition(Spider& spider);
    void UpdateSwing(Spider& spider, float dt);
    void TryExtraCatch(Spider& spider);
    FlySpawnerRoutine* Flies();

    static inline MouseClickTriggering* _instance = nullptr;
    bool _webConnected = false;
    Engine::Handle<Engine::CapsuleCollider> _volume;
};

}  // namespace Wispmarsh
