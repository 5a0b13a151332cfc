// Spider: the in-run spider. Owns its swing energy, gives the rest of the run a small vocabulary
// of moves on the physical body (place, turn, push, pin to an anchor, freeze), moves the ends of
// the two web lines, drives the head and legs animators from the web's state and plays the
// spider's sounds.
//
//   Spider& spider = ...;                         // SpiderService's current spider
//   spider.SetPosition(spawn);
//   spider.ResetKinematic();                      // simulated again, at rest
//   spider.SetAbsoluteForce({120, 340, 0});       // stays on every physics step until changed
//   spider.DecreaseSwingEnergy(drain);            // never below the store's minimum
//
// The object has two halves: the invisible "SpiderPhysicalBody" (RigidBody, collider,
// ConstantForce, the eating trigger, the web lines and the sound objects) that the physics moves,
// and the visible "SpiderModel" that follows it smoothly (PositionSpiderModel, called by the run
// controller after each physics step). Every position of the spider is the physical body's. The
// nodes are found by name below the spider's own node on first use; a missing node is logged once
// and the operations that need it do nothing.
//
// Physics layers of the run's content: 8 the spider (its solid shape meets nothing, its eating
// trigger meets flies, the mower and zones on layer 0), 9 flies, 11 the aiming volume, 12 the
// mower's cutting volume; stems, anchors and anything else stay on the default layer 0.
#pragma once

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <string>
#include <unordered_map>

#include "engine/animation/Animator.h"
#include "engine/core/Component.h"
#include "engine/core/Handle.h"
#include "engine/core/Node.h"
#include "engine/core/TypeRegistry.h"
#include "engine/physics/ConstantForce.h"
#include "engine/physics/FixedJoint.h"
#include "engine/physics/RigidBody.h"
#include "gameplay/ValueAttributeUtil.h"

namespace Wispmarsh {

class Spider : public Engine::Behaviour<Spider> {
public:
    // Settings.
    Engine::Handle<Engine::Node> accessoryNode;  // where the worn accessory's model is attached
    float animatorSpeedPerSpiderSpeed = 1;
    float furOffset = 0.35f;  // the fur sprite sits this far in front of the body bone (z)
    // The energy store; one on the spider's own node is used when the content names none.
    Engine::Handle<ValueAttributeUtil> remainingSwingEnergryAttribute;

    // Run-time state.
    Engine::Handle<Engine::FixedJoint> Joint;  // pins the body to an anchor while the web holds one
    float spiderMovementSpeed = 0;
    glm::vec3 spiderLastPosition{0.0f};

    // --- energy ---
    void InitializeMaximumSwingEnergy();  // capacity = the run's maximumEnergy stat
    void SetRemainingSwingEnergy(float swingEnergy);
    float GetRemainingSwingEnergy();
    void IncreaseSwingEnergy(float energy);
    void DecreaseSwingEnergy(float energy);
    ValueAttributeUtil& EnergyStore();

    // --- the physical body ---
    void SetPosition(const glm::vec3& position);
    glm::vec3 GetPosition();
    Engine::Node* GetSpiderPhysicalBody();
    Engine::RigidBody* GetRigidBody();
    void SetRotation(const glm::quat& rotation);
    glm::quat GetRotation();
    void Rotate(const glm::vec3& eulerDegrees);  // about the body's own axes
    // Ties the body where it is now to the anchor's body; does nothing while already tied.
    void ConnectRigidbodyToFixedJoint(Engine::RigidBody& rigidBody);
    void RemoveFixedJoint();
    void SetAbsoluteForce(const glm::vec3& force);  // world axes
    void SetRelativeForce(const glm::vec3& force);  // the body's own axes
    glm::vec3 GetAbsoluteForce();
    glm::vec3 GetRelativeForce();
    void SetKinematic();
    // Simulated again (if it was not) and at rest.
    void ResetKinematic();

    // --- web lines (world positions, or parent-local for the Local forms) ---
    void SetWebEndPosition(const glm::vec3& p);
    void SetWebEndLocalPosition(const glm::vec3& p);
    void AddVectorToWebEndPosition(const glm::vec3& v);
    glm::vec3 GetWebEndPosition();
    glm::vec3 GetWebStartPosition();
    void ResetWebEndPositionToWebStartPosition();
    void SetWeb2EndPosition(const glm::vec3& p);
    void SetWeb2EndLocalPosition(const glm::vec3& p);
    void AddVectorToWeb2EndPosition(const glm::vec3& v);
    glm::vec3 GetWeb2EndPosition();
    glm::vec3 GetWeb2StartPosition();
    void ResetWeb2EndPositionToWeb2StartPosition();

    // --- model, fur and sounds ---
    void PositionSpiderModel(const glm::vec3& position);
    void PositionFurCoordinate();
    Engine::Node* GetAccessoryNode() { return accessoryNode.Get(); }
    // The sound object of that name below the physical body (nullptr when there is none).
    Engine::Node* GetSoundEffect(const std::string& name);
    void PlaySound(const std::string& name);
    void StopSound(const std::string& name);
    // Stops the spider's voice (falling, scared, eating, flying out), so it never says two at once.
    void StopSpiderSounds();

    // The in-run spider of the selected type (nullptr while there is none).
    static Spider* Current();

    void Awake() override;
    void Update() override;

    static void Describe(Engine::TypeBuilder<Spider>& t);

private:
    // The body's web joint, made on the first swing and switched on and off after that.
    Engine::Handle<Engine::FixedJoint> _webJoint;
    struct Line {
        Engine::Handle<Engine::Node> web, start, end;
    };

    Engine::Node* Find(Engine::Handle<Engine::Node>& cache, Engine::Node* below, const char* name);
    Engine::Node* Model();
    Engine::Node* Fur();
    Engine::Animator* HeadAnimator();
    Engine::Animator* LegsAnimator();
    Engine::ConstantForce* Force();
    Line& WebLine(Line& line, const char* webName);
    Engine::Node* WebStart(Line& line, const char* webName);
    Engine::Node* WebEnd(Line& line, const char* webName);
    void CalculateSpiderSpeed(float deltaTime);
    void UpdateAnimators();

    Engine::Handle<Engine::Node> _spiderPhysicalBody;
    Engine::Handle<Engine::RigidBody> _spiderRigidBody;
    Engine::Handle<Engine::ConstantForce> _constantForce;
    Engine::Handle<Engine::Node> _spiderModel;
    Engine::Handle<Engine::Node> _spiderHead;
    Engine::Handle<Engine::Animator> _spiderHeadAnimator;
    Engine::Handle<Engine::Node> _spiderLegs;
    Engine::Handle<Engine::Animator> _spiderLegsAnimator;
    Engine::Handle<Engine::Node> _spiderBBody;
    Line _web1, _web2;
    Engine::Handle<Engine::Node> _spiderFur;
    Engine::Handle<Engine::Node> _furBoostParticles;
    // Found once; a name that is not there stays cached as empty.
    std::unordered_map<std::string, Engine::Handle<Engine::Node>> _soundEffects;
    std::unordered_map<std::string, bool> _missingReported;
};

}  // namespace Wispmarsh
