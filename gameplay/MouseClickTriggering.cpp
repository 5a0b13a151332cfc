/*
 * Turns a press into a web line that either hangs the spider from an anchor or pulls in a fly.
 * PressAt moves the trigger volume to the point and starts the line; the trigger callbacks collect
 * what the volume touches, and CheckColliders picks the target on the next Update. The line then
 * grows frame by frame until it arrives, after which the spider is pinned and swings, or the fly
 * is drawn in. Parking the volume takes it off the anchor, and OnTriggerExit then lets go. The
 * handles and flags are shared by all steps, so the order in Update matters.
 */
#include "gameplay/MouseClickTriggering.h"

#include <cmath>
#include <glm/gtc/constants.hpp>
#include <glm/gtc/quaternion.hpp>
#include <limits>
#include <string>

#include "engine/core/Log.h"
#include "engine/core/Node.h"
#include "engine/core/Time.h"
#include "engine/physics/RigidBody.h"
#include "engine/platform/Random.h"
#include "engine/scene/Halo.h"
#include "gameplay/DynamicObjectsManager.h"
#include "gameplay/FlySpawnerRoutine.h"
#include "gameplay/Spider.h"
#include "gameplay/SpiderService.h"
#include "player/PlayerDataService.h"
#include "shell/GameService.h"
#include "shell/SceneService.h"

namespace Wispmarsh {

namespace {

// CheckColliders sorts the touched colliders by these tags and ignores those with neither.
constexpr const char* kAnchorTag = "WebConnectionPoint";
constexpr const char* kFlyTag = "Fly";

glm::vec3 PositionOf(const Engine::Collider& c) {
    // This is the position of the node, not the centre of the collider's shape.
    return c.GetNode().WorldPosition();
}

// A candidate that was destroyed, or hidden by its pool, can no longer be aimed at.
bool Gone(const Engine::Handle<Engine::Collider>& c) {
    Engine::Collider* collider = c.Get();
    return !collider || !collider->GetNode().IsShownInHierarchy();
}

bool Has(const Engine::Handle<Engine::Collider>& c) {
    // Unlike Gone, this still holds for a hidden collider, so hiding a target does not release it.
    return c.Get() != nullptr;
}

bool Is(const Engine::Handle<Engine::Collider>& c, const Engine::Collider& other) {
    return c.Get() == &other;
}

void SetGlow(Engine::Node& fly, bool on) {
    // A fly without this bone or without a halo is left as it is.
    if (Engine::Node* bone = fly.FindPath("b_base/b_body"))
        if (auto* halo = bone->GetComponent<Engine::Halo>()) halo->enabled = on;
}

float SwingPower() {
    return SpiderService::SpiderStatsModel()->swingPower;
}

// A line end moves this far in the frame; a speed that is not positive (broken tuning) arrives at
// once instead of never.
float WebStep(float dt) {
    float speed = GameService::GameConfigModel()->webExpansionSpeed;
    return speed > 0 ? speed * dt : std::numeric_limits<float>::infinity();
}

// Energy per unit of |power| and second is 1 / this; a ratio that is not positive would empty the
// store at once (or make it NaN), so it counts as 1.
float DrainRatio() {
    float ratio = GameService::GameConfigModel()->swingEnergyDrainRatio;
    return ratio > 0 ? ratio : 1.0f;
}

bool CatchySelected() {
    return PlayerDataService::Data().SelectedSpider == SpiderType::Catchy;
}

// The shortest turn carrying `from` onto `to`; opposite vectors turn half way round z (or y when
// they lie along z), so a body in the x/y plane stays in it.
glm::quat FromToRotation(const glm::vec3& from, const glm::vec3& to) {
    float c = glm::dot(from, to);
    // Near opposite vectors s goes to zero and the divisions below would blow up, so this case is
    // split off.
    if (c < -0.999999f) {
        glm::vec3 axis = glm::cross(from, glm::vec3(0.0f, 0.0f, 1.0f));
        // The cross product vanishes when `from` lies along z, and normalizing it would give NaN.
        if (glm::length(axis) < 1e-6f) axis = glm::cross(from, glm::vec3(0.0f, 1.0f, 0.0f));
        return glm::angleAxis(glm::pi<float>(), glm::normalize(axis));
    }
    glm::vec3 axis = glm::cross(from, to);
    // Both inputs must have unit length. s is twice the cosine of half the angle, which yields the
    // half-angle quaternion without trigonometry: for a quarter turn c = 0, s is about 1.414 and w
    // about 0.707.
    float s = std::sqrt((1.0f + c) * 2.0f);
    return glm::normalize(glm::quat(s * 0.5f, axis.x / s, axis.y / s, axis.z / s));
}

}  // namespace

void MouseClickTriggering::Describe(Engine::TypeBuilder<MouseClickTriggering>& t) {
    t.Field("flySpawnerRoutine", &MouseClickTriggering::flySpawnerRoutine);
    t.Operation("RemoveObjects", &MouseClickTriggering::RemoveObjects)
        .Operation("ResetMouseClickColliderPosition", &MouseClickTriggering::ResetMouseClickColliderPosition)
        .Operation("ParkVolume", &MouseClickTriggering::ParkVolume);
}

void MouseClickTriggering::Awake() {
    // The first instance to wake keeps the slot; OnDestroy clears it only for the instance that
    // holds it.
    if (!_instance) _instance = this;
    // Called for its side effect: the capsule exists and is a trigger before the first press.
    Volume();
}

void MouseClickTriggering::OnDestroy() {
    if (_instance == this) _instance = nullptr;
}

Engine::CapsuleCollider& MouseClickTriggering::Volume() {
    if (Engine::CapsuleCollider* v = _volume.Get()) return *v;
    Engine::CapsuleCollider* v = GetNode().GetComponent<Engine::CapsuleCollider>();
    if (!v) {
        Engine::Log::Warning(GetNode().Name() + ": the aiming volume has no CapsuleCollider; adding one");
        v = GetNode().AddComponent<Engine::CapsuleCollider>();
        v->direction = 2;
    }
    v->isTrigger = true;
    _volume = v->GetHandle<Engine::CapsuleCollider>();
    return *v;
}

FlySpawnerRoutine* MouseClickTriggering::Flies() {
    // The handle goes empty when the spawner is destroyed, and the search below then finds and
    // stores a new one.
    if (FlySpawnerRoutine* f = flySpawnerRoutine.Get()) return f;
    if (Engine::Node* spawners = SceneService::Spawners()) {
        if (auto* f = Engine::FindComponent<FlySpawnerRoutine>(*spawners, false)) {
            flySpawnerRoutine = f->GetHandle<FlySpawnerRoutine>();
            return f;
        }
    }
    return nullptr;
}

// ---- physics callbacks -----------------------------------------------------------------------

void MouseClickTriggering::OnTriggerEnter(Engine::Collider& other) {
    // Only collects. The choice waits for CheckColliders, so colliders touched together are
    // compared with each other instead of the first one winning.
    colliderList.push_back(other.GetHandle<Engine::Collider>());
}

void MouseClickTriggering::OnTriggerStay(Engine::Collider& other) {
    // The volume rides on the held anchor, so the anchor stays inside it however the stem swings.
    if (Is(webConnectionCollider, other)) GetNode().SetWorldPosition(PositionOf(other));
}

void MouseClickTriggering::OnTriggerExit(Engine::Collider& other) {
    // Other colliders come and go freely; only losing the held anchor ends the swing.
    if (!Is(webConnectionCollider, other)) return;
    DestroyRope(other);
    webConnectionCollider = nullptr;
    _webConnected = false;
    Spider* spider = Spider::Current();
    if (!spider) return;
    spider->StopSpiderSounds();
    int n = Engine::Random::Range(1, 6);
    // A draw of 5 or 6 plays nothing, so about one release in three has no fly-out sound.
    if (n <= 4) spider->PlaySound("AudioFlyout" + std::to_string(n));
}

// ---- operations ------------------------------------------------------------------------------

void MouseClickTriggering::ParkVolume() {
    // Keeps x and z and changes only the height, while ResetMouseClickColliderPosition also
    // returns to the middle.
    glm::vec3 p = GetNode().WorldPosition();
    GetNode().SetWorldPosition({p.x, kParkHeight, p.z});
}

void MouseClickTriggering::ResetMouseClickColliderPosition() {
    GetNode().SetWorldPosition({0.0f, kParkHeight, 0.0f});
}

void MouseClickTriggering::DestroyRope(Engine::Collider&) {
    // Removes the joint and draws the line back, but leaves the anchor handle and _webConnected
    // alone; the callers clear those.
    if (Spider* spider = Spider::Current()) {
        spider->RemoveFixedJoint();
        spider->ResetWebEndPositionToWebStartPosition();
    }
}

void MouseClickTriggering::EatFly(Engine::Collider& fly) {
    // Emptying the handle is enough to stop the pull: ScoopFly and ScoopFly2 clear their flags
    // when they find no fly.
    if (Is(flyCollider, fly)) flyCollider = nullptr;
    if (Is(flyCollider2, fly)) flyCollider2 = nullptr;
}

void MouseClickTriggering::RemoveObjects() {
    flyCollider = nullptr;
    flyCollider2 = nullptr;
    if (Engine::Collider* anchor = webConnectionCollider.Get()) {
        DestroyRope(*anchor);
        _webConnected = false;
        webConnectionCollider = nullptr;
    }
    webEndPoint = glm::vec3(0.0f);
    web2EndPoint = glm::vec3(0.0f);
    shootWeb = false;
    shootWeb2 = false;
}

bool MouseClickTriggering::PressAt(const glm::vec3& point) {
    // While an anchor is held or a fly is being scooped, a press shoots nothing. It parks the
    // volume, which lets go of a held anchor, and the result false tells the caller that no line
    // was started.
    if (Has(webConnectionCollider) || ScoopingFly()) {
        ParkVolume();
        return false;
    }
    GetNode().SetWorldPosition(point);
    // The line heads for the bare point at first; CheckColliders redirects it once the volume has
    // touched a target.
    ShootWeb(point);
    if (Spider* spider = Spider::Current()) spider->PlaySound("AudioWebShoot");
    return true;
}

void MouseClickTriggering::ShootWeb(const glm::vec3& toPoint) {
    scoopFly = false;
    webCurrentLength = 0;
    webEndPoint = toPoint;
    shootWeb = true;
    // Update grows the line only while this is false, so a new shot has to clear it.
    _webConnected = false;
    // A second line needs a first one aimed at a fly, so CheckColliders sets flyCollider before it
    // calls here. DoExtraCatch comes last and is asked only when a second catch is possible.
    if (Has(flyCollider) && !Has(flyCollider2) && SpiderService::DoExtraCatch()) {
        if (Spider* spider = Spider::Current()) TryExtraCatch(*spider);
    }
}

void MouseClickTriggering::ShootWeb2(const glm::vec3& toPoint) {
    web2EndPoint = toPoint;
    scoopFly2 = false;
    shootWeb2 = true;
}

void MouseClickTriggering::TryExtraCatch(Spider& spider) {
    FlySpawnerRoutine* flies = Flies();
    DynamicObjectsManager* pool = flies ? flies->ObjectPoolManager() : nullptr;
    if (!pool) return;
    // Needs a live flyCollider, which ShootWeb has checked.
    glm::vec3 target = PositionOf(*flyCollider.Get());
    glm::vec3 spiderPosition = spider.GetPosition();
    Engine::Node* best = nullptr;
    // Starting at the reach makes it the limit too: a fly exactly that far away is not taken.
    float bestDistance = kExtraCatchReach;
    for (const auto& handle : pool->ActiveInstances()) {
        Engine::Node* fly = handle.Get();
        if (!fly || !fly->IsShownInHierarchy()) continue;
        glm::vec3 p = fly->WorldPosition();
        // Differing in both x and y is what leaves out the fly line 1 already goes for.
        if (p.x == target.x || p.y == target.y) continue;
        float d = glm::distance(p, spiderPosition);
        if (d < bestDistance) {
            bestDistance = d;
            best = fly;
        }
    }
    if (!best) return;
    Engine::Collider* collider = best->GetComponent<Engine::Collider>();
    // There is no second choice: if the nearest fly has no collider, no extra line is shot.
    if (!collider) return;
    flyCollider2 = collider->GetHandle<Engine::Collider>();
    ShootWeb2(best->WorldPosition());
}

// ---- frame step ------------------------------------------------------------------------------

void MouseClickTriggering::Update() {
    if (!GameService::GameDataModel()->playMode) return;
    Spider* spider = Spider::Current();
    if (!spider) return;
    float dt = Engine::Time::DeltaTime();

    // Choosing the target comes first so the line grows toward it in the same frame. A line that
    // arrives can then be pinned or start pulling at once, the line ends follow the moved flies,
    // and the swing sees the new connection last.
    CheckColliders(*spider);
    if (shootWeb && !_webConnected) ExpandRope(*spider, dt);
    if (shootWeb2) ExpandRope2(*spider, dt);
    // ConnectToWebConnectionPoint clears the flag, so each catch is pinned once.
    if (_webConnected && connectToWebConnectionPoint && Has(webConnectionCollider))
        ConnectToWebConnectionPoint(*spider);
    if (scoopFly) ScoopFly(*spider, dt);
    if (scoopFly2) ScoopFly2(*spider, dt);
    UpdateWebEndPosition(*spider);
    if (CatchySelected()) UpdateWeb2EndPosition(*spider);
    UpdateSwing(*spider, dt);
}

void MouseClickTriggering::CheckColliders(Spider& spider) {
    // Walking backward keeps the remaining indices valid after an erase. The loops below rely on
    // this pass and use Get() without a null test.
    for (std::size_t i = colliderList.size(); i-- > 0;)
        if (Gone(colliderList[i])) colliderList.erase(colliderList.begin() + static_cast<std::ptrdiff_t>(i));
    if (colliderList.empty()) return;

    // A fly is already targeted, so whatever else was touched is dropped.
    if (Has(flyCollider) || Has(flyCollider2)) {
        ParkVolume();
        colliderList.clear();
        return;
    }

    glm::vec3 centre = GetNode().WorldPosition();
    // A fly counts only within half the radius, measured in x and y: with a radius of 2 it must be
    // closer than 1. Flies are tested before anchors, and the first match in the list wins.
    float halfRadius = Radius() * 0.5f;
    for (const auto& handle : colliderList) {
        Engine::Collider* c = handle.Get();
        if (!c->GetNode().CompareTag(kFlyTag)) continue;
        glm::vec3 p = PositionOf(*c);
        if (glm::distance(glm::vec2(p), glm::vec2(centre)) >= halfRadius) continue;
        // If the spider was hanging from an anchor, UpdateSwing finds the handle empty later in
        // this frame, stops the rope sound and removes the joint.
        webConnectionCollider = nullptr;
        flyCollider = handle;
        connectToWebConnectionPoint = false;
        SetGlow(c->GetNode(), false);
        // Keeping the volume's z holds the line's end in the plane of the press, whatever the
        // depth of the fly.
        ShootWeb({p.x, p.y, centre.z});
        colliderList.clear();
        ParkVolume();
        return;
    }

    // While one anchor is held, further anchors are ignored.
    if (!Has(webConnectionCollider)) {
        Engine::Collider* nearest = nullptr;
        float nearestDistance = 0;
        for (const auto& handle : colliderList) {
            Engine::Collider* c = handle.Get();
            if (!c->GetNode().CompareTag(kAnchorTag)) continue;
            float d = glm::distance(PositionOf(*c), centre);
            if (!nearest || d < nearestDistance) {  // on equal distance the earlier entry stays
                nearest = c;
                nearestDistance = d;
            }
        }
        if (nearest) {
            webConnectionCollider = nearest->GetHandle<Engine::Collider>();
            glm::vec3 p = PositionOf(*nearest);
            ShootWeb({p.x, p.y, centre.z});
            scoopFly = false;
            connectToWebConnectionPoint = true;
            flyCollider = nullptr;
            // Both numbers are remembered: UpdateSwing plays the boost sound once and sets it to
            // 0, and needs ropeSound to stop the same rope sound it started with.
            boostSound = Engine::Random::Range(1, 4);
            ropeSound = Engine::Random::Range(1, 2);
            spider.PlaySound("AudioRope" + std::to_string(ropeSound));
        }
    }

    // Nothing usable was touched, for example just a fly in the outer half; the line flies on to
    // the pressed point and misses. With an anchor held the volume stays, since it has to ride
    // along.
    if (!Has(webConnectionCollider) && !Has(flyCollider)) ParkVolume();
    colliderList.clear();
}

void MouseClickTriggering::ExpandRope(Spider& spider, float dt) {
    // Turn the body so that its -x points along the line toward the target: its +x then points
    // back at the spider from the target and its y lies across the line, the axis the swing force
    // uses. The body keeps this pose relative to the anchor once pinned.
    glm::vec3 back = spider.GetWebStartPosition() - webEndPoint;
    // A line of no length has no direction, and normalizing it would give NaN.
    if (glm::length(back) > 1e-6f) {
        spider.SetRotation(FromToRotation(glm::vec3(-1.0f, 0.0f, 0.0f), glm::normalize(back)));
        spider.Rotate({0.0f, 180.0f, 0.0f});
    }

    glm::vec3 end = spider.GetWebEndPosition();
    glm::vec3 toTarget = webEndPoint - end;
    float remaining = glm::length(toTarget);
    float stepLength = WebStep(dt);
    // With a step of 0.4 and 1.0 to go, the distance left becomes 0.6, then 0.2, and the third
    // frame arrives. Inside this branch it is above zero, so the division is defined.
    if (remaining > stepLength) {
        spider.AddVectorToWebEndPosition(toTarget / remaining * stepLength);
        webCurrentLength += stepLength;
        return;
    }

    const char* sound = "AudioWebMiss";
    // The anchor goes before the fly. With neither, the miss sound stays and UpdateWebEndPosition
    // draws the line back in the same frame.
    if (connectToWebConnectionPoint) {
        flyCollider = nullptr;
        _webConnected = true;
        scoopFly = false;
        sound = "AudioWebHit";
    } else if (Has(flyCollider)) {
        scoopFly = true;
        sound = "AudioWebHit";
    }
    spider.StopSound("AudioWebShoot");
    spider.PlaySound(sound);
    spider.SetWebEndPosition(webEndPoint);
    // Hands the line's end over to UpdateWebEndPosition.
    shootWeb = false;
}

void MouseClickTriggering::ExpandRope2(Spider& spider, float dt) {
    glm::vec3 end = spider.GetWeb2EndPosition();
    glm::vec3 toTarget = web2EndPoint - end;
    float remaining = glm::length(toTarget);
    float stepLength = WebStep(dt);
    if (remaining > stepLength) {
        spider.AddVectorToWeb2EndPosition(toTarget / remaining * stepLength);
        webCurrentLength += stepLength;
        return;
    }
    spider.PlaySound("AudioWebHit");
    spider.SetWeb2EndPosition(web2EndPoint);
    // Unlike the first line, this one has a single outcome, because it is shot only at a fly.
    scoopFly2 = true;
    shootWeb2 = false;
}

void MouseClickTriggering::ConnectToWebConnectionPoint(Spider& spider) {
    // Not null here, as Update checks the handle just before the call.
    Engine::Collider* anchor = webConnectionCollider.Get();
    if (Engine::RigidBody* body = anchor->AttachedRigidbody()) {
        spider.ConnectRigidbodyToFixedJoint(*body);
    } else {
        Engine::Log::Warning("anchor \"" + anchor->GetNode().Name() + "\" has no rigid body to hang from");
    }
    // An empty store still swings, but with the base power.
    float power =
        spider.GetRemainingSwingEnergy() > 0 ? SwingPower() : PlayerDataService::GetBaseSwingPower();
    spider.SetRelativeForce({0.0f, power, 0.0f});
    // The boost time grows with the length of the line, so a longer swing is pushed for longer.
    swingForceTimer = glm::distance(spider.GetPosition(), webEndPoint) * kSwingSecondsPerLength;
    connectToWebConnectionPoint = false;
}

void MouseClickTriggering::UpdateSwing(Spider& spider, float dt) {
    Engine::Collider* anchor = webConnectionCollider.Get();
    // Covers an anchor that was destroyed or dropped without passing through OnTriggerExit.
    if (!anchor) {
        _webConnected = false;
        if (ropeSound != 0) {
            spider.StopSound("AudioRope" + std::to_string(ropeSound));
            ropeSound = 0;
        }
        if (spider.Joint.Get()) spider.RemoveFixedJoint();
    }

    // True only with a live anchor, since the block above clears it otherwise; that makes the
    // dereference below valid.
    if (_webConnected) {
        float spiderX = spider.GetPosition().x;
        float anchorX = PositionOf(*anchor).x;
        float basePower = PlayerDataService::GetBaseSwingPower();
        // The boost lasts while time is left and the spider is to the left of the anchor.
        if (swingForceTimer > 0 && spiderX < anchorX) {
            swingForceTimer -= dt;
            float power = SwingPower();
            float ratio = DrainRatio() * SpiderService::GetSwingDrainDivisor();
            // A power of 10 with a ratio of 5 costs 2 energy per second, or 0.04 in a frame of
            // 0.02 s. The absolute value keeps a negative power from refilling the store.
            spider.DecreaseSwingEnergy(dt * std::abs(power) / ratio);
            // The full power needs more than 1 unit in store; below that the base power takes over
            // while the drain goes on.
            if (spider.GetRemainingSwingEnergy() > 1) {
                spider.SetRelativeForce({0.0f, power, 0.0f});
                if (boostSound != 0) {
                    spider.PlaySound("AudioBoost" + std::to_string(boostSound));
                    boostSound = 0;
                }
            } else {
                spider.SetRelativeForce({0.0f, basePower, 0.0f});
            }
        } else {
            // Past the anchor the spider swings without a push. Setting the timer to 0 ends the
            // boost for this hold, so swinging back to the left gets only the base power.
            spider.SetRelativeForce(spiderX < anchorX ? glm::vec3(0.0f, basePower, 0.0f) : glm::vec3(0.0f));
            swingForceTimer = 0;
        }
    } else {
        spider.SetRelativeForce(glm::vec3(0.0f));
        swingForceTimer = 0;
    }

    // Rounds a tiny rest down to exactly 0, because ConnectToWebConnectionPoint grants the full
    // power for anything above 0.
    if (_webConnected && swingForceTimer > 0 && spider.GetRemainingSwingEnergy() < 0.05f) {
        spider.SetRemainingSwingEnergy(0);
        swingForceTimer = 0;
    }
}

void MouseClickTriggering::ScoopFly(Spider& spider, float dt) {
    Engine::Collider* fly = flyCollider.Get();
    if (!fly) {
        scoopFly = false;
        return;
    }
    glm::vec3 s = spider.GetPosition();
    glm::vec3 f = PositionOf(*fly);
    // The new distance is measured from where the spider is now, so the fly closes in even while
    // the spider moves: 3 away with a pull of 0.5 leaves 2.5.
    float d = glm::distance(s, f) - kFlyPullSpeed * dt;
    // At or past the spider the fly is put on it, which also avoids normalizing a zero vector.
    // scoopFly stays set, so the fly sticks to the spider until its handle is emptied.
    fly->GetNode().SetWorldPosition(d > 0 ? s + glm::normalize(f - s) * d : s);
}

void MouseClickTriggering::ScoopFly2(Spider& spider, float dt) {
    Engine::Collider* fly = flyCollider2.Get();
    if (!fly) {
        scoopFly2 = false;
        return;
    }
    glm::vec3 s = spider.GetPosition();
    glm::vec3 f = PositionOf(*fly);
    float d = glm::distance(s, f) - kFlyPullSpeed * dt;
    if (d > 0) {
        fly->GetNode().SetWorldPosition(s + glm::normalize(f - s) * d);
    } else {
        fly->GetNode().SetWorldPosition(s);
        // Ends the pull on arrival, unlike ScoopFly, so the second line is drawn back even if the
        // fly has not been eaten yet.
        scoopFly2 = false;
    }
}

void MouseClickTriggering::UpdateWebEndPosition(Spider& spider) {
    // ExpandRope owns the end while the line grows; setting it here would undo its step.
    if (shootWeb) return;
    if (_webConnected && Has(webConnectionCollider))
        spider.SetWebEndPosition(PositionOf(*webConnectionCollider.Get()));
    else if (scoopFly && Has(flyCollider))
        spider.SetWebEndPosition(PositionOf(*flyCollider.Get()));
    else
        spider.ResetWebEndPositionToWebStartPosition();
}

void MouseClickTriggering::UpdateWeb2EndPosition(Spider& spider) {
    // The same hand-over as for the first line, with ExpandRope2 moving the end until arrival.
    if (shootWeb2) return;
    if (scoopFly2 && Has(flyCollider2))
        spider.SetWeb2EndPosition(PositionOf(*flyCollider2.Get()));
    else
        spider.ResetWeb2EndPositionToWeb2StartPosition();
}

}  // namespace Wispmarsh
